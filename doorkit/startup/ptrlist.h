// A singly linked list of untyped pointers with head, tail and a 16-bit
// count. Used as a stack (Push/Pop) and as a queue (Append/Pop). The list
// owns its nodes, never the things pointed to.
#pragma once
#include <cstdint>

namespace door {

class PtrList {
 public:
  PtrList() = default;
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  // Done: frees the nodes; the pointers themselves are the owner's.
  virtual ~PtrList();

  uint16_t Count() const { return count_; }
  bool IsEmpty() const { return head_ == nullptr; }
  // Inserts at the head.
  void Push(void* p);
  // Inserts at the tail.
  void Append(void* p);
  // Removes the head and returns its pointer; nullptr when empty.
  void* Pop();
  // Drops every node.
  void Clear();

  // Walks the list from the head: `fn(p)` for each pointer.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (const Node* n = head_; n; n = n->next) fn(n->item);
  }

 private:
  struct Node {
    void* item;
    Node* next;
  };
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  uint16_t count_ = 0;
};

}  // namespace door
