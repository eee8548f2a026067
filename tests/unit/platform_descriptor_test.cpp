// The owners of descriptors and streams: close-on-exec from the start, one owner
// that closes, and a close that fails is told.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/descriptor.h"

namespace {

using platform::Descriptor;
using platform::Stream;

// The tests note the raw number behind an owner, let the owner close, move or release it, then ask
// the kernel through fcntl whether that number is still open. Inner braces end an owner's life
// before the check that follows them. The kernel hands out the lowest free number, so a file
// opened between a close and its check could make the number look open again.
bool IsOpenNumber(int fd) { return fcntl(fd, F_GETFD) != -1; }
// Meaningful for an open number only: on a closed one fcntl gives -1, which has the FD_CLOEXEC bit
// set, so the result would be true.
bool ClosesOnExec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(Descriptor, OpensCloseOnExecAndClosesWhenItGoes) {
  int number;
  {
    Descriptor fd = Descriptor::Open("/dev/null", O_RDONLY);
    ASSERT_TRUE(fd);
    number = fd.Get();
    EXPECT_TRUE(ClosesOnExec(number));
  }
  EXPECT_FALSE(IsOpenNumber(number));
}

TEST(Descriptor, BothPipeEndsCloseOnExec) {
  Descriptor readEnd, writeEnd;
  ASSERT_TRUE(Descriptor::Pipe(readEnd, writeEnd));
  EXPECT_TRUE(ClosesOnExec(readEnd.Get()));
  EXPECT_TRUE(ClosesOnExec(writeEnd.Get()));
}

TEST(Descriptor, AFailedOpenIsClosedWithTheReasonInErrno) {
  Descriptor fd = Descriptor::Open("/nonexistent/drvbench/file", O_RDONLY);
  EXPECT_FALSE(fd);
  EXPECT_EQ(errno, ENOENT);
  // Closing an empty owner counts as success; it comes after the errno check so that it cannot
  // disturb the value left by the open.
  EXPECT_TRUE(fd.Close());
}

TEST(Descriptor, TheMovedFromOwnerClosesNothing) {
  Descriptor first = Descriptor::Open("/dev/null", O_RDONLY);
  const int number = first.Get();
  Descriptor second;
  {
    Descriptor moved(std::move(first));
    EXPECT_EQ(moved.Get(), number);
    second = std::move(moved);
    EXPECT_FALSE(moved);
  }
  EXPECT_FALSE(first);
  EXPECT_TRUE(IsOpenNumber(number)) << "the moved-from owners left it open";
  EXPECT_EQ(second.Get(), number);
  EXPECT_TRUE(second.Close());
  EXPECT_FALSE(IsOpenNumber(number));
}

TEST(Descriptor, MovingOntoAnOwnerClosesWhatItHeld) {
  Descriptor held = Descriptor::Open("/dev/null", O_RDONLY);
  const int old = held.Get();
  Descriptor other = Descriptor::Open("/dev/null", O_RDONLY);
  held = std::move(other);
  EXPECT_FALSE(IsOpenNumber(old));
  EXPECT_TRUE(held);
}

TEST(Descriptor, AFailedCloseIsReported) {
  // A number nothing has open: the close fails, and says why.
  int number;
  {
    Descriptor probe = Descriptor::Open("/dev/null", O_RDONLY);
    number = probe.Get();
  }
  ASSERT_FALSE(IsOpenNumber(number));
  Descriptor stale(number);
  EXPECT_FALSE(stale.Close());
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(stale);
  EXPECT_TRUE(stale.Close()) << "closed once, never again";
}

TEST(Descriptor, ReleaseHandsTheNumberOverUnclosed) {
  int number;
  {
    Descriptor fd = Descriptor::Open("/dev/null", O_RDONLY);
    number = fd.Release();
    EXPECT_FALSE(fd);
  }
  EXPECT_TRUE(IsOpenNumber(number));
  // After Release the test itself has to close the number.
  close(number);
}

TEST(Stream, OpensCloseOnExecAndClosesWhenItGoes) {
  int number;
  {
    Stream file = Stream::Open("/dev/null", "r");
    ASSERT_TRUE(file);
    number = fileno(file.Get());
    EXPECT_TRUE(ClosesOnExec(number));
  }
  EXPECT_FALSE(IsOpenNumber(number));
}

TEST(Stream, AWriteThatCannotReachTheFileIsReportedAtClose) {
  // /dev/full takes the buffered write only when the stream is closed, and
  // refuses it then.
  Stream file = Stream::Open("/dev/full", "w");
  ASSERT_TRUE(file);
  ASSERT_GT(std::fputs("a record\n", file.Get()), 0);
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(file);
}

TEST(Stream, ADescriptorNoStreamCanBeMadeOverIsClosed) {
  Descriptor fd = Descriptor::Open("/dev/null", O_WRONLY);
  const int number = fd.Get();
  Stream file = Stream::Over(std::move(fd), "r");  // read from a write-only descriptor
  EXPECT_FALSE(file);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(IsOpenNumber(number));
}

TEST(Stream, AStreamOverADescriptorOwnsIt) {
  Descriptor fd = Descriptor::Open("/dev/null", O_RDONLY);
  const int number = fd.Get();
  {
    Stream file = Stream::Over(std::move(fd), "rb");
    ASSERT_TRUE(file);
    EXPECT_EQ(fileno(file.Get()), number);
    EXPECT_TRUE(ClosesOnExec(number));
  }
  EXPECT_FALSE(IsOpenNumber(number));
}

}  // namespace
