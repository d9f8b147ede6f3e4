#include "doorkit/startup/ptrlist.h"

namespace door {

PtrList::~PtrList() { Clear(); }

void PtrList::Push(void* p) {
  head_ = new Node{p, head_};
  if (!tail_) tail_ = head_;
  ++count_;
}

void PtrList::Append(void* p) {
  Node* n = new Node{p, nullptr};
  if (tail_) {
    tail_->next = n;
  } else {
    head_ = n;
  }
  tail_ = n;
  ++count_;
}

void* PtrList::Pop() {
  Node* n = head_;
  if (!n) return nullptr;
  head_ = n->next;
  if (!head_) tail_ = nullptr;
  void* p = n->item;
  delete n;
  --count_;
  return p;
}

void PtrList::Clear() {
  while (head_) Pop();
}

}  // namespace door
