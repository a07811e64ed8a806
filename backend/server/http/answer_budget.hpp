#pragma once
// The memory all answers being written may hold together, so clients that do not read cannot fill the machine.
#include <cstddef>
#include <mutex>

namespace korvane {

class AnswerBudget {
 public:
  // Answers up to `exempt` bytes are never counted: the socket's own buffers take them.
  AnswerBudget(std::size_t bytes, std::size_t exempt) : left_(bytes), exempt_(exempt) {}

  // Held while one answer is written; false when the answer does not fit beside the others.
  class Hold {
   public:
    Hold(AnswerBudget& budget, std::size_t bytes);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    explicit operator bool() const { return granted_; }

   private:
    AnswerBudget& budget_;
    std::size_t bytes_;
    bool granted_;
  };

 private:
  std::mutex mutex_;
  std::size_t left_;
  std::size_t exempt_;
};

}  // namespace korvane
