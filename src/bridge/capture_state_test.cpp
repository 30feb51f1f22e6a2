/*
 * Checks the two capture slots: that vectors pass through without copying, that taking empties and
 * storing replaces, that threads can store and take at once, and that content goes away with the
 * window it is tied to. The tests look at a slot by taking from it, which also empties it, so a
 * check is the last look at that content. The final test covers the page address rules that pick a
 * slot.
 */
#include "bridge/capture_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Bytes = bridge::CaptureState::Bytes;

TEST(BridgeCaptureState, BytesAreMovedInAndOutWithoutACopy) {
    bridge::CaptureState state;
    Bytes png(1 << 20, 7);
    // A moved vector keeps its heap buffer, so an equal data pointer at the end proves that no
    // step copied the bytes.
    const std::uint8_t* storage = png.data();
    state.set_pending_capture(std::move(png));
    auto taken = state.take_pending_capture();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->data(), storage);

    std::vector<Bytes> images{Bytes(1000, 1), Bytes(2000, 2)};
    // Read after the list is built, because building it from an initializer list copies the inner
    // vectors into new buffers.
    const std::uint8_t* first = images[0].data();
    state.set_multi_pending(std::move(images));
    auto list = state.take_multi_pending();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].data(), first);
}

TEST(BridgeCaptureState, EachSlotIsConsumedByReadingAndReplacedBySetting) {
    bridge::CaptureState state;
    EXPECT_FALSE(state.take_pending_capture().has_value());
    state.set_pending_capture({1});
    state.set_pending_capture({2});
    EXPECT_EQ(state.take_pending_capture(), Bytes{2});
    EXPECT_FALSE(state.take_pending_capture().has_value());

    EXPECT_TRUE(state.take_multi_pending().empty());
    state.set_multi_pending({{1}, {2}});
    state.set_multi_pending({{3}});
    EXPECT_EQ(state.take_multi_pending(), std::vector<Bytes>{{3}});
    EXPECT_TRUE(state.take_multi_pending().empty());
}

TEST(BridgeCaptureState, ConcurrentSettersAndTakersNeverLoseOrDuplicateACapture) {
    bridge::CaptureState state;
    constexpr int rounds = 2000;
    std::vector<int> seen(rounds, 0);
    std::thread setter([&] {
        for (int i = 0; i < rounds; ++i) {
            // The round number is split over two bytes so it can be recovered from the image: 1999
            // is stored as 207 and 7, and 207 + 7 * 256 gives 1999.
            state.set_multi_pending({Bytes{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256)}});
            std::this_thread::yield();
        }
    });
    std::thread taker([&] {
        for (int i = 0; i < rounds * 4; ++i) {
            // Only this thread touches the counters until it is joined, so they need no lock.
            for (const Bytes& image : state.take_multi_pending()) ++seen[image[0] + image[1] * 256];
        }
    });
    setter.join();
    taker.join();
    for (const Bytes& image : state.take_multi_pending()) ++seen[image[0] + image[1] * 256];
    // Zero is allowed: a list replaced before the taker came round is never seen. Two would mean
    // that one list was handed out twice.
    for (int count : seen) EXPECT_LE(count, 1);
    // Nothing replaces the final list, so either the taker or the take after the joins must have
    // found it.
    EXPECT_EQ(seen[rounds - 1], 1) << "the last capture set is always there to take";
}

// What waits for an editor belongs to the first editor window opened after it was stored; when
// that window goes without taking it, nothing keeps the megabytes until quit.
TEST(BridgeCaptureState, ACaptureGoesWithTheWindowOpenedForIt) {
    using Slot = bridge::CaptureState::Slot;
    struct Case {
        const char* name;
        // A plain function pointer, so the steps capture nothing and act only on the state passed
        // in.
        void (*steps)(bridge::CaptureState&);
        bool single_left;
        bool multi_left;
    };
    const Case cases[] = {
        {"closed before taking it",
         [](bridge::CaptureState& s) {
             s.set_pending_capture({1});
             s.claim_for_window(Slot::Single, "editor-1");
             s.drop_claimed_by("editor-1");
         },
         false, false},
        {"another window closes",
         [](bridge::CaptureState& s) {
             s.set_pending_capture({1});
             s.claim_for_window(Slot::Single, "editor-2");
             s.drop_claimed_by("editor-1");
         },
         true, false},
        {"a later window does not take over the claim",
         [](bridge::CaptureState& s) {
             s.set_pending_capture({1});
             s.claim_for_window(Slot::Single, "editor-1");
             s.claim_for_window(Slot::Single, "editor-2");
             s.drop_claimed_by("editor-2");
         },
         true, false},
        {"a newer capture is not the closed window's",
         [](bridge::CaptureState& s) {
             s.set_pending_capture({1});
             s.claim_for_window(Slot::Single, "editor-1");
             // Storing clears the claim, so editor-1 no longer owns what the slot holds when it
             // closes.
             s.set_pending_capture({2});
             s.drop_claimed_by("editor-1");
         },
         true, false},
        {"an empty slot is claimed by nobody",
         [](bridge::CaptureState& s) {
             // There is nothing to tie yet, so no owner is recorded and the capture stored next is
             // unclaimed.
             s.claim_for_window(Slot::Single, "editor-1");
             s.set_pending_capture({1});
             s.drop_claimed_by("editor-1");
         },
         true, false},
        {"the multi list goes with its window",
         [](bridge::CaptureState& s) {
             s.set_pending_capture({1});
             s.set_multi_pending({{2}, {3}});
             s.claim_for_window(Slot::Multi, "multi-editor-1");
             s.drop_claimed_by("multi-editor-1");
         },
         true, false},
    };
    for (const Case& each : cases) {
        bridge::CaptureState state;
        each.steps(state);
        EXPECT_EQ(state.take_pending_capture().has_value(), each.single_left) << each.name;
        EXPECT_EQ(!state.take_multi_pending().empty(), each.multi_left) << each.name;
    }
}

TEST(BridgeCaptureState, EditorPagesNameTheirSlot) {
    using Slot = bridge::CaptureState::Slot;
    EXPECT_EQ(bridge::handoff_slot_of_page("index.html"), Slot::Single);
    EXPECT_EQ(bridge::handoff_slot_of_page("index.html?captureId=a-b"), Slot::Single);
    EXPECT_EQ(bridge::handoff_slot_of_page("index.html?mode=multi"), Slot::Multi);
    // The fragment is cut off before the pairs are compared, and mode=multi is found as the second
    // pair.
    EXPECT_EQ(bridge::handoff_slot_of_page("index.html?x=1&mode=multi#top"), Slot::Multi);
    EXPECT_EQ(bridge::handoff_slot_of_page("index.html?mode=multiple"), Slot::Single);
    EXPECT_EQ(bridge::handoff_slot_of_page("overlay.html?mode=multi"), std::nullopt);
    EXPECT_EQ(bridge::handoff_slot_of_page("dashboard.html"), std::nullopt);
}

}  // namespace
