/*
 * Keeps records in an unbalanced binary search tree inside a record file, with the links stored in
 * the records as record numbers. TreeFind walks down from the root and reports both the match and
 * the would-be parent. TreeInsert uses that result to hang in a new leaf, holding the file lock
 * from reading the header to writing it back. The key comparisons built here rest on CompareNames.
 */
#include "bbsfiles/tree.h"

#include <algorithm>
#include <vector>

namespace bbs {

namespace {

constexpr int32_t kTreeHeaderAt = int32_t(door::kRecFileHeaderSize);

std::vector<uint8_t> ReadRecord(RecFile& f, int32_t n) {
  std::vector<uint8_t> buf(f.recordSize, 0);
  door::RecFileReadRec(f, n, buf.data());
  return buf;
}

int CompareKeysAt(const uint8_t* a, size_t aOff, const uint8_t* b, size_t bOff, size_t cap) {
  return CompareNames(door::GetString(a, aOff, cap), door::GetString(b, bOff, cap));
}

}  // namespace

bool CreateRecordFile(RecFile& f, const std::string& name, uint16_t recordSize, int32_t headerArea) {
  door::RecFileAssign(f, name);
  f.recordSize = recordSize;
  f.dataOffset = headerArea;
  return door::RecFileCreate(f, -1);
}

int CompareNames(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes compare unsigned and with case, so "Z" (90) sorts before "a" (97). Changing this order
    // could make keys in existing files unreachable.
    uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (x != y) return x < y ? kSmaller : kLarger;
  }
  // A name that is the start of another sorts first: "AB" before "ABC".
  if (a.size() == b.size()) return kEqual;
  return a.size() < b.size() ? kSmaller : kLarger;
}

TreeCompare KeyOrder(size_t capacity) {
  return [capacity](const uint8_t* key, const uint8_t* node) {
    return CompareKeysAt(key, tree::kKeyOffset, node, tree::kKeyOffset, capacity);
  };
}

TreeHeader ReadTreeHeader(RecFile& f) {
  TreeHeader h;
  door::RecFileReadAt(f, h.data(), kTreeHeaderAt, TreeHeader::kSize);
  return h;
}

void WriteTreeHeader(RecFile& f, const TreeHeader& h) {
  door::RecFileWriteAt(f, h.data(), kTreeHeaderAt, TreeHeader::kSize);
}

TreeFindResult TreeFind(RecFile& f, std::span<const uint8_t> key, const TreeCompare& cmp, const TreeHeader* held) {
  TreeFindResult res;
  // recordSize has to reach the key's length byte at offset 17, hence at least 18.
  if (key.size() < f.recordSize || f.recordSize < tree::kKeyOffset + 1) return res;
  TreeHeader h = held ? *held : ReadTreeHeader(f);
  const int32_t count = door::RecFileRecordCount(f);
  // Links outside the file end the walk, and a walk never visits more
  // records than the file has: a damaged tree cannot loop or read past
  // the end.
  int32_t cur = h.Get(tree::root);
  for (int32_t steps = 0; cur > 0 && cur <= count && steps < count; ++steps) {
    std::vector<uint8_t> node = ReadRecord(f, cur);
    res.last = cur;
    res.order = cmp(key.data(), node.data());
    // Leaves before parent is updated, so on a match parent is the record above it, or 0 at the
    // root.
    if (res.order == kEqual) break;
    res.parent = cur;
    cur = door::GetLongint(node.data(), res.order == kSmaller ? tree::left.off : tree::right.off);
  }
  return res;
}

int32_t TreeInsert(RecFile& f, std::span<uint8_t> record, int32_t wanted, const TreeCompare& cmp) {
  if (record.size() < f.recordSize || f.recordSize < tree::kKeyOffset + 1) return 0;
  if (!door::RecFileLock(f)) return 0;
  TreeHeader h = ReadTreeHeader(f);
  TreeFindResult found = TreeFind(f, record, cmp, &h);
  // Duplicate keys are refused; last is tested as well because in an empty tree nothing has been
  // compared.
  if (found.last != 0 && found.order == kEqual) {
    door::RecFileUnlock(f);
    return 0;
  }
  uint8_t* r = record.data();
  door::PutByte(r, tree::status.off, 0);
  door::PutLongint(r, tree::left.off, 0);
  door::PutLongint(r, tree::right.off, 0);
  int32_t n = wanted != 0 ? wanted : door::RecFileAlloc(f);
  // The record is written before anything links to it, so a stop in between leaves no link to an
  // unwritten record.
  door::RecFileWriteRec(f, n, r);
  if (found.parent != 0) {
    std::vector<uint8_t> parent = ReadRecord(f, found.parent);
    door::PutLongint(parent.data(), found.order == kSmaller ? tree::left.off : tree::right.off, n);
    door::RecFileWriteRec(f, found.parent, parent.data());
  } else {
    h.Set(tree::root, n);
  }
  h.Set(tree::count, h.Get(tree::count) + 1);
  WriteTreeHeader(f, h);
  door::RecFileUnlock(f);
  return n;
}

int32_t WriteUserRecord(RecFile& users, UserRecord& u, RecFile* aliasIndex) {
  if (aliasIndex && aliasIndex->open) {
    // The alias index is keyed by the alias at offset 43 of its records.
    TreeCompare byAlias = [](const uint8_t* key, const uint8_t* node) {
      return CompareKeysAt(key, user::name.off, node, user::alias.off, kUserNameMax);
    };
    // Sized for the larger of the two records, because TreeFind rejects a key shorter than the
    // index's recordSize.
    std::vector<uint8_t> key(std::max<size_t>(aliasIndex->recordSize, UserRecord::kSize), 0);
    std::copy(u.bytes.begin(), u.bytes.end(), key.begin());
    TreeFindResult hit = TreeFind(*aliasIndex, key, byAlias);
    // A new name that equals an existing alias is refused. 0 is also the result of a duplicate
    // name or a failed lock in TreeInsert.
    if (hit.last != 0 && hit.order == kEqual) return 0;
  }
  return TreeInsert(users, u.bytes, 0, KeyOrder(kUserNameMax));
}

MessageBaseHeader ReadMessageBaseHeader(RecFile& hdr) {
  MessageBaseHeader h;
  door::RecFileReadAt(hdr, h.data(), kTreeHeaderAt, MessageBaseHeader::kSize);
  h.RecomputeCheckFlag();
  return h;
}

}  // namespace bbs
