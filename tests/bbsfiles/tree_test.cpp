/*
 * Checks the user file's on-disk binary tree and the fixed-layout records it stores. The tree
 * tests build records in memory, insert them into a fresh file and then read header and nodes back
 * from disk, so links and record numbers are judged as stored. Insertion reports the record number
 * used, or 0 when the name is refused. The remaining tests need no file: they poke raw bytes and
 * compare them with the typed field accessors.
 */
#include "bbsfiles/tree.h"

#include <gtest/gtest.h>

#include "bbsfiles/config.h"
#include "tests/doorkit/files/files_fixture.h"

namespace bbs {
namespace {

using door::testing::ReadHostFile;

class TreeTest : public door::testing::FilesTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateRecordFile(users_, dir_.Dos("USER.KR2"), kUserRecordSize, kUserHeaderArea));
  }
  void TearDown() override { door::RecFileClose(users_); }
  // Starts with a junk status byte and left link, so a zero read back later proves that insertion
  // cleared them rather than that they were never set.
  static UserRecord Named(const std::string& name) {
    UserRecord u = UserRecord::Blank();
    u.Set(user::name, name);
    u.Set(user::nameChecksum, NameChecksum(name));
    u.bytes[0] = 0x77;  // status and links are set by the insertion
    u.Set(user::left, 123);
    return u;
  }
  UserRecord At(int32_t n) {
    UserRecord u;
    door::RecFileReadRec(users_, n, u.data());
    return u;
  }
  RecFile users_;
};

TEST_F(TreeTest, SysopGuestAndLowerCaseSysop) {
  // Insertion order fixes the shape: SYSOP comes first and is the root, GUEST sorts below it to
  // the left, and sysop goes right because upper case precedes lower case in ASCII.
  UserRecord sysop = Named("SYSOP"), guest = Named("GUEST"), lower = Named("sysop");
  EXPECT_EQ(WriteUserRecord(users_, sysop, nullptr), 1);
  EXPECT_EQ(WriteUserRecord(users_, guest, nullptr), 2);
  EXPECT_EQ(WriteUserRecord(users_, lower, nullptr), 3);
  TreeHeader h = ReadTreeHeader(users_);
  EXPECT_EQ(h.Get(tree::root), 1);
  EXPECT_EQ(h.Get(tree::count), 3);
  EXPECT_EQ(At(1).Get(user::left), 2);
  EXPECT_EQ(At(1).Get(user::right), 3);
  EXPECT_EQ(At(2).Get(user::left), 0);
  EXPECT_EQ(At(3).Get(user::status), 0);
  EXPECT_EQ(At(3).Get(user::name), "sysop");

  // A refused duplicate must leave the whole file byte for byte as it was, header included.
  auto before = ReadHostFile(dir_.Host("USER.KR2"));
  UserRecord again = Named("SYSOP");
  EXPECT_EQ(WriteUserRecord(users_, again, nullptr), 0);
  EXPECT_EQ(ReadHostFile(dir_.Host("USER.KR2")), before);

  UserRecord key = Named("GUEST");
  // On a match, parent is the node above the one found; on a miss, last and parent both name the
  // node where the search ended.
  TreeFindResult r = TreeFind(users_, key.bytes, KeyOrder(kUserNameMax));
  EXPECT_EQ(r.last, 2);
  EXPECT_EQ(r.parent, 1);
  EXPECT_EQ(r.order, kEqual);
  UserRecord absent = Named("SYSOPA");  // longer on a common prefix: larger
  r = TreeFind(users_, absent.bytes, KeyOrder(kUserNameMax));
  EXPECT_EQ(r.last, 3);
  EXPECT_EQ(r.parent, 3);
  EXPECT_EQ(r.order, kSmaller);  // 'S' < 's'
}

TEST_F(TreeTest, WantedRecordNumberAndAliasIndex) {
  UserRecord a = Named("ALICE");
  // A non-zero number asks for that record even in an empty file; 0, as used for the alias index
  // below, lets the insertion choose.
  EXPECT_EQ(TreeInsert(users_, a.bytes, 7, KeyOrder(kUserNameMax)), 7);
  EXPECT_EQ(ReadTreeHeader(users_).Get(tree::root), 7);

  RecFile aliases;
  ASSERT_TRUE(CreateRecordFile(aliases, dir_.Dos("ALIAS.KR2"), kUserRecordSize, kUserHeaderArea));
  TreeCompare byAlias = [](const uint8_t* key, const uint8_t* node) {
    return CompareNames(door::GetString(key, user::alias.off, 25), door::GetString(node, user::alias.off, 25));
  };
  UserRecord withAlias = Named("ROBERT");
  withAlias.Set(user::alias, "GUEST");
  ASSERT_EQ(TreeInsert(aliases, withAlias.bytes, 0, byAlias), 1);

  UserRecord guest = Named("GUEST");
  // No user is named GUEST yet, but ROBERT's alias is, so the name is refused.
  EXPECT_EQ(WriteUserRecord(users_, guest, &aliases), 0);
  UserRecord bob = Named("BOB");
  // ALICE occupies record 7, yet the number chosen is 1, not one past the highest in use.
  EXPECT_EQ(WriteUserRecord(users_, bob, &aliases), 1);
  door::RecFileClose(aliases);
  UserRecord guest2 = Named("GUEST");  // the index is not open any more
  EXPECT_EQ(WriteUserRecord(users_, guest2, &aliases), 2);
}

TEST_F(TreeTest, DamagedLinksNeverLoopOrReadPastTheEnd) {
  UserRecord m = Named("M"), z = Named("Z");
  WriteUserRecord(users_, m, nullptr);
  WriteUserRecord(users_, z, nullptr);
  // Z's right link points back at M, M's left far beyond the file.
  UserRecord zz = At(2);
  zz.Set(user::right, 1);
  door::RecFileWriteRec(users_, 2, zz.data());
  UserRecord mm = At(1);
  mm.Set(user::left, 99999);
  door::RecFileWriteRec(users_, 1, mm.data());
  UserRecord key = Named("ZZ");
  // ZZ sorts after both M and Z, so the search follows 1, 2 and back to 1, and must still end.
  TreeFindResult r = TreeFind(users_, key.bytes, KeyOrder(kUserNameMax));
  EXPECT_NE(r.order, kEqual);
  key = Named("A");
  r = TreeFind(users_, key.bytes, KeyOrder(kUserNameMax));
  EXPECT_EQ(r.last, 1);
  EXPECT_TRUE(Lines().empty());
}

TEST(Records, NameChecksumPackedDateAndCheckFlag) {
  EXPECT_EQ(NameChecksum("SYSOP"), 414);
  EXPECT_EQ(NameChecksum("GUEST"), 392);
  EXPECT_EQ(NameChecksum(std::string(85, 'A')), 85 * 65);
  // Only the first 85 characters count, so the trailing ZZZ adds nothing.
  EXPECT_EQ(NameChecksum(std::string(85, 'A') + "ZZZ"), 85 * 65);

  UserRecord u;
  // Month 13 and day 40 are out of range and each reads as 1, whereas three zero bytes stay an
  // empty date.
  u.bytes[74] = 94;
  u.bytes[75] = 13;
  u.bytes[76] = 40;
  EXPECT_EQ(u.Get(user::firstCall), (PackedDate{94, 1, 1}));
  EXPECT_EQ(u.Get(user::lastCall), (PackedDate{0, 0, 0}));
  u.bytes[79] = 0;  // day 0 of a date that is not all zero
  u.bytes[77] = 95;
  u.bytes[78] = 12;
  EXPECT_EQ(u.Get(user::lastCall), (PackedDate{95, 12, 1}));

  UserRecord blank = UserRecord::Blank();
  for (size_t i = 0; i < blank.bytes.size(); ++i) EXPECT_EQ(blank.bytes[i], i == 199 ? 24 : i == 201 ? 1 : 0) << i;

  MessageBaseHeader h;
  h.Set(msgbase::checkFlag, 1);
  h.RecomputeCheckFlag();
  EXPECT_EQ(h.Get(msgbase::checkFlag), 0);
  h.Set(msgbase::check99, 1);
  h.Set(msgbase::check101, 2);
  h.RecomputeCheckFlag();
  EXPECT_EQ(h.Get(msgbase::checkFlag), 1);
  // 1 + 2 + 65533 is 65536, which wraps to 0 in sixteen bits, so the flag clears although the
  // fields are set.
  h.Set(msgbase::check103, 65533);
  h.RecomputeCheckFlag();
  EXPECT_EQ(h.Get(msgbase::checkFlag), 0);
}

TEST(Records, StringsAndSetsOnDisk) {
  UserRecord u;
  // Byte 17 holds the length and 18 to 42 the text, so 30 characters are cut to 25.
  u.Set(user::name, std::string(30, 'N'));
  EXPECT_EQ(u.bytes[17], 25);
  EXPECT_EQ(u.bytes[17 + 25], 'N');
  EXPECT_EQ(u.bytes[43], 0);  // the alias after it is untouched
  u.bytes[17] = 200;          // a damaged length reads as the capacity
  EXPECT_EQ(u.Get(user::name).size(), 25u);
  // Member n is bit n % 8 of byte 202 + n / 8: 0 is absent, hence 0xFE, and 24 is the lowest bit
  // of byte 205.
  u.Set(user::attributes, door::SetRange(1, 24));
  EXPECT_EQ(u.bytes[202], 0xFE);
  EXPECT_EQ(u.bytes[203], 0xFF);
  EXPECT_EQ(u.bytes[204], 0xFF);
  EXPECT_EQ(u.bytes[205], 0x01);
  u.bytes[200] = 7;  // any non-zero is true
  EXPECT_TRUE(u.Get(user::chatHint));
}

}  // namespace
}  // namespace bbs
