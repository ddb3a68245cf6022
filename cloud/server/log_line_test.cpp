// The server's log lines stay whole when threads write at once.
#include "cloud/server/log_line.h"

#include <gtest/gtest.h>

#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace zanvo {
namespace {

// Keeps each piece the stream hands it, as standard error would write it.
class PieceBuffer : public std::streambuf {
 public:
  std::vector<std::string> pieces() {
    std::lock_guard lock(mu_);
    return pieces_;
  }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    std::lock_guard lock(mu_);
    pieces_.emplace_back(data, static_cast<size_t>(size));
    return size;
  }
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> pieces_;
};

TEST(LogLineTest, EachLineGoesOutWholeInOnePiece) {
  PieceBuffer buffer;
  std::ostream out(&buffer);
  out.setf(std::ios::unitbuf);  // as std::cerr: every insertion is written at once
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&out, t] {
      for (int i = 0; i < 200; ++i)
        writeLogLine(out, "zanvo-cloudd: database unavailable 08006: thread " + std::to_string(t) + " line " +
                              std::to_string(i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> pieces = buffer.pieces();
  ASSERT_EQ(pieces.size(), 8u * 200u);
  for (const std::string& piece : pieces) {
    EXPECT_EQ(piece.rfind("zanvo-cloudd: database unavailable 08006: thread ", 0), 0u) << piece;
    EXPECT_EQ(piece.find('\n'), piece.size() - 1) << piece;
  }
}

// A request's line: its fields in order, "-" for what a request never got
// (a head that did not parse has no path; a refused one has no user).
TEST(LogLineTest, ARequestLineHoldsItsFieldsAndADashForWhatIsMissing) {
  const std::string line = requestLogLine("127.0.0.2", "POST", "/v1/private/save", 200, "alice", 12);
  ASSERT_GT(line.size(), 21u);
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line.substr(19, 2), "Z ") << line;  // 2026-12-16T05:00:00Z
  EXPECT_EQ(line.substr(21), "127.0.0.2 POST /v1/private/save 200 alice 12ms");
  EXPECT_EQ(requestLogLine("-", "-", "", 400, "", 0).substr(21), "- - - 400 - 0ms");
}

}  // namespace
}  // namespace zanvo
