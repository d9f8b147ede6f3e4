#include "doorkit/startup/ptrlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace door {
namespace {

std::vector<int*> Drain(PtrList& list) {
  std::vector<int*> out;
  while (!list.IsEmpty()) out.push_back(static_cast<int*>(list.Pop()));
  return out;
}

TEST(PtrList, StackAndQueueOrder) {
  int a = 1, b = 2, c = 3;
  PtrList stack;
  stack.Push(&a);
  stack.Push(&b);
  stack.Push(&c);
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(Drain(stack), (std::vector<int*>{&c, &b, &a}));

  PtrList queue;
  queue.Append(&a);
  queue.Append(&b);
  queue.Push(&c);  // jumps the queue
  EXPECT_EQ(Drain(queue), (std::vector<int*>{&c, &a, &b}));
  EXPECT_EQ(queue.Count(), 0);
}

TEST(PtrList, EmptyPopAndReuseAfterEmptying) {
  int a = 1, b = 2;
  PtrList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Pop(), nullptr);
  EXPECT_EQ(list.Count(), 0);

  // Emptying by Pop must forget the tail, or the next Append is lost.
  list.Append(&a);
  EXPECT_EQ(list.Pop(), &a);
  list.Append(&b);
  list.Append(&a);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(Drain(list), (std::vector<int*>{&b, &a}));

  // Push onto an empty list makes it the tail too.
  list.Push(&a);
  list.Append(&b);
  EXPECT_EQ(Drain(list), (std::vector<int*>{&a, &b}));
}

TEST(PtrList, NullPointersAreItemsAndDoneFreesNodes) {
  PtrList list;
  list.Append(nullptr);
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_EQ(list.Count(), 1);
  int x = 0;
  for (int i = 0; i < 1000; ++i) list.Append(&x);
  int seen = 0;
  list.ForEach([&](void*) { ++seen; });
  EXPECT_EQ(seen, 1001);
  // Left for the destructor: the sanitizer build checks nothing leaks.
}

}  // namespace
}  // namespace door
