// Answers too big for the socket's buffers take their size from one budget until they are written or given up.
#include "http/answer_budget.hpp"

namespace korvane {

AnswerBudget::Hold::Hold(AnswerBudget& budget, std::size_t bytes) : budget_(budget), bytes_(0), granted_(true) {
  if (bytes <= budget.exempt_) return;
  std::lock_guard lock(budget.mutex_);
  granted_ = bytes <= budget.left_;
  if (!granted_) return;
  budget.left_ -= bytes;
  bytes_ = bytes;
}

AnswerBudget::Hold::~Hold() {
  if (bytes_ == 0) return;
  std::lock_guard lock(budget_.mutex_);
  budget_.left_ += bytes_;
}

}  // namespace korvane
