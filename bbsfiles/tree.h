// The record-file container as the BBS uses it, and the name trees of
// USER, SUBBOARD and FILEDIR: an unbalanced search tree over the records in
// use, two links per record, the key a string at offset 17.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "bbsfiles/records.h"
#include "doorkit/files/fileshare.h"

namespace bbs {

using door::RecFile;

// A fresh container: header, zeroed header area, 16 free records chained
// 1 -> 16 -> 0.
bool CreateRecordFile(RecFile& f, const std::string& name, uint16_t recordSize, int32_t headerArea);

// Comparison results of the trees.
enum TreeOrder : int { kSmaller = 0, kEqual = 1, kLarger = 2 };
// key record against a node record (both whole records).
using TreeCompare = std::function<int(const uint8_t* key, const uint8_t* node)>;

// Byte by byte, case-sensitive, the shorter first on a common prefix.
int CompareNames(const std::string& a, const std::string& b);
// The key string at offset 17 of both records, of the given capacity.
TreeCompare KeyOrder(size_t capacity);

TreeHeader ReadTreeHeader(RecFile& f);
void WriteTreeHeader(RecFile& f, const TreeHeader& h);

struct TreeFindResult {
  int32_t last = 0;    // last record visited
  int32_t parent = 0;  // last record whose comparison was not equal
  int order = kSmaller;
};
// Walks from the root (of `held` when given, else read from the file).
TreeFindResult TreeFind(RecFile& f, std::span<const uint8_t> key, const TreeCompare& cmp,
                        const TreeHeader* held = nullptr);
// The record number used, or 0 when the key exists (nothing written).
// wanted = 0 takes a record from the free chain.
int32_t TreeInsert(RecFile& f, std::span<uint8_t> record, int32_t wanted, const TreeCompare& cmp);

// Writes a new user: 0 when the name is an alias in the alias index (when
// it is open) or already a user; else the record number.
int32_t WriteUserRecord(RecFile& users, UserRecord& u, RecFile* aliasIndex);

// The message-base header at the start of a .HDR header area, with its
// check flag recomputed.
MessageBaseHeader ReadMessageBaseHeader(RecFile& hdr);

}  // namespace bbs
