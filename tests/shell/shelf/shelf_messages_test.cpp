// The messages of a disc's job to the shelf.
#include "shell/shelf/shelf_messages.h"

#include <gtest/gtest.h>

namespace vlm::shelf {
namespace {

// Checks the text form in which a job's messages travel to the shelf: encode_* builds a string
// whose first character tells the kind, and decode turns it back into a Message or refuses it.
// Progress fills the entry count, a finding its kind and text, and the other kinds the text alone.
TEST(ShelfMessages, EachKindComesBackAsSent) {
  auto progress = decode(encode_progress(123456789012LL));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->kind, Message::Kind::progress);
  EXPECT_EQ(progress->entries, 123456789012LL);

  for (Finding f : {Finding::bad_name, Finding::description_missing, Finding::not_a_file_name}) {
    // Backslash, newline and tab must come through unchanged, so the text is neither split nor
    // escaped on the way.
    auto finding = decode(encode_finding(f, "D:\\A B\\\n\tC"));
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->kind, Message::Kind::finding);
    EXPECT_EQ(finding->finding, f);
    EXPECT_EQ(finding->text, "D:\\A B\\\n\tC");
  }

  const std::pair<std::string, Message::Kind> texts[] = {
      {encode_failure("could not open file D:"), Message::Kind::failure},
      {encode_note("SIMTEL: file X not on the CD"), Message::Kind::note},
      {encode_summary("SIMTEL\t1\t2\t0\t/x/SIMTEL.BBS\tok"), Message::Kind::summary},
      {encode_summary(""), Message::Kind::summary},
      {encode_options("length-column yes (auto: 2 of 3 files)\tdate-stamps keep (auto: 3 of 3 files)"),
       Message::Kind::options},
  };
  for (const auto& [encoded, kind] : texts) {
    auto message = decode(encoded);
    ASSERT_TRUE(message) << encoded;
    EXPECT_EQ(message->kind, kind);
    // After the kind letter the text is taken as it stands; an empty summary is thus a valid
    // message of one character.
    EXPECT_EQ(message->text, encoded.substr(1));
  }
}

TEST(ShelfMessages, WhatNoJobSendsIsRefused) {
  // A finding one past the last kind.
  const std::string past = std::string("f") + static_cast<char>('0' + finding_kinds) + "D:\\X";
  // The kind of a finding is one character counted from '0'. The "/" in the last case comes just
  // before '0' in ASCII, so it tests the lower bound as `past` tests the upper.
  for (const std::string& bad : {std::string(), std::string("q"), std::string("p"), std::string("p12x"),
                                std::string("p-"), std::string("f"), past, std::string("f/D:")}) {
    EXPECT_FALSE(decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace vlm::shelf
