// The keyboard buffer's ring: the order of pressing across the wrap of the ring, keys dropped
// when it is full, the newest entry and emptying it.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "console/KeyRing.h"

namespace kc {
namespace {

KeyText Key(char c) {
  KeyText text;
  text.size = 1;
  text.bytes[0] = c;
  return text;
}

char Letter(size_t i) {
  return static_cast<char>('a' + i % 26);
}

TEST(KeyRing, GivesTheEntriesInTheOrderStoredAcrossTheWrap) {
  const auto ring = std::make_unique<KeyRing>();
  KeyText out;
  EXPECT_TRUE(ring->Empty());
  EXPECT_FALSE(ring->Pop(out));
  // Three quarters in and out, then a full ring's worth: the second run wraps round the end.
  size_t stored = 0;
  size_t taken = 0;
  for (const size_t run : {KeyRing::kCapacity * 3 / 4, KeyRing::kCapacity}) {
    for (size_t i = 0; i < run; ++i) ring->Push(Key(Letter(stored++)));
    EXPECT_EQ(ring->Newest().bytes[0], Letter(stored - 1));
    for (size_t i = 0; i < run; ++i) {
      ASSERT_TRUE(ring->Pop(out));
      EXPECT_EQ(out.size, 1);
      EXPECT_EQ(out.bytes[0], Letter(taken++)) << taken;
    }
    EXPECT_TRUE(ring->Empty());
  }
}

TEST(KeyRing, DropsWhatComesWhenItIsFull) {
  const auto ring = std::make_unique<KeyRing>();
  for (size_t i = 0; i < KeyRing::kCapacity; ++i) ring->Push(Key('x'));
  ring->Push(Key('y'));
  EXPECT_EQ(ring->Newest().bytes[0], 'x');
  KeyText out;
  size_t count = 0;
  while (ring->Pop(out)) {
    EXPECT_EQ(out.bytes[0], 'x');
    ++count;
  }
  EXPECT_EQ(count, KeyRing::kCapacity);
  // Room again once taken.
  ring->Push(Key('z'));
  ASSERT_TRUE(ring->Pop(out));
  EXPECT_EQ(out.bytes[0], 'z');
}

TEST(KeyRing, ClearEmptiesItAndItFillsAgainFromTheStart) {
  const auto ring = std::make_unique<KeyRing>();
  ring->Push(Key('a'));
  ring->Push(Key('b'));
  KeyText out;
  ASSERT_TRUE(ring->Pop(out));
  ring->Clear();
  EXPECT_TRUE(ring->Empty());
  EXPECT_FALSE(ring->Pop(out));
  KeyText mark;
  mark.flags = KeyText::kPasteDropped;
  ring->Push(mark);
  EXPECT_EQ(ring->Newest().flags, KeyText::kPasteDropped);
  EXPECT_EQ(ring->Newest().size, 0);
  ASSERT_TRUE(ring->Pop(out));
  EXPECT_EQ(out.flags, KeyText::kPasteDropped);
}

}  // namespace
}  // namespace kc
