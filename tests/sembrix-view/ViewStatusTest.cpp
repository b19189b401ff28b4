/*
 * Runs a view's status through scripted sequences of messages, pictures and pauses, and asks for
 * the state after each step. Time is passed in as millisecond numbers, so a minute of waiting
 * costs nothing. Arriving pictures make a view count as playing; a status message by itself does
 * not. A last test checks that a stopped view keeps its state until the next Start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sembrix-view/ViewStatus.h"

namespace {

using sembrixview::ViewStatus;
using State = ViewStatus::State;

// One step: a message or a picture at a time, then the state expected at that time.
struct Step {
    // kTime feeds nothing in; it just asks for the state at a later moment.
    enum Kind { kPoint, kNet, kPicture, kPause, kTime } kind;
    int value;  // wParam, status, pause flag; unused for pictures and time
    // Handed to OnPicture and Current. The two message calls and SetPaused get no time.
    uint32_t at_ms;
    State expected;
};

TEST(ViewStatus, FollowsThePointsMessagesAndItsPictures) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The picture's age decides between playing and reconnecting: 1900 ms (400 to 2300) still
    // counts as playing, 2500 ms no longer does. In the wrap case the age is 500 - 0xFFFFFF00 in
    // 32-bit unsigned arithmetic, which is 756 ms. After a long pause the last picture is too old,
    // so the view reconnects until a new one comes.
    const std::vector<Case> cases = {
        {"a camera that plays",
         {{Step::kPoint, 4, 0, State::kConnecting},
          {Step::kPoint, 3, 100, State::kConnecting},
          {Step::kPicture, 0, 400, State::kPlaying},
          {Step::kTime, 0, 2300, State::kPlaying}}},
        {"pictures stop while the stream still counts as running",
         {{Step::kPicture, 0, 0, State::kPlaying},
          {Step::kPoint, 3, 1000, State::kPlaying},
          {Step::kPoint, 3, 2500, State::kReconnecting}}},
        {"a cut, then pictures again",
         {{Step::kPicture, 0, 0, State::kPlaying},
          {Step::kPoint, 2, 100, State::kReconnecting},
          {Step::kPoint, 3, 150, State::kReconnecting},
          {Step::kNet, 5, 3000, State::kReconnecting},
          {Step::kPicture, 0, 4000, State::kPlaying}}},
        {"a login refused, then the camera answers",
         {{Step::kPoint, 4, 0, State::kConnecting},
          {Step::kPoint, 1, 500, State::kOffline},
          {Step::kTime, 0, 60000, State::kOffline},
          {Step::kPicture, 0, 61000, State::kPlaying}}},
        {"the recorder reports lost data",
         {{Step::kPicture, 0, 0, State::kPlaying}, {Step::kNet, 4, 10, State::kReconnecting}}},
        {"the recorder reports a failed login", {{Step::kNet, 1, 10, State::kOffline}}},
        {"a paused playback",
         {{Step::kPicture, 0, 0, State::kPlaying},
          {Step::kPause, 1, 10, State::kPaused},
          {Step::kTime, 0, 60000, State::kPaused},
          {Step::kPause, 0, 60010, State::kReconnecting},
          {Step::kPicture, 0, 60050, State::kPlaying}}},
        {"the tick counter wraps",
         {{Step::kPicture, 0, 0xFFFFFF00u, State::kPlaying},
          {Step::kTime, 0, 500, State::kPlaying}}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no picture time or message carries over.
        ViewStatus status;
        status.Start();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.kind) {
                case Step::kPoint:
                    status.OnPointStatus(static_cast<uintptr_t>(step.value));
                    break;
                case Step::kNet:
                    status.OnNetStatus(step.value);
                    break;
                case Step::kPicture:
                    status.OnPicture(step.at_ms);
                    break;
                case Step::kPause:
                    status.SetPaused(step.value != 0);
                    break;
                case Step::kTime:
                    break;
            }
            // Compares the display texts, so a failure prints words instead of enum numbers.
            EXPECT_EQ(ViewStatus::Text(status.Current(step.at_ms)), ViewStatus::Text(step.expected))
                << c.name << ", step " << i;
        }
    }
}

TEST(ViewStatus, AViewWithoutAPointIgnoresLateMessages) {
    ViewStatus status;
    // Stop takes the state to show from then on. The picture and the message after it stand for
    // ones still under way when the point ended.
    status.Stop(State::kNeedsPassword);
    status.OnPicture(10);
    status.OnPointStatus(3);
    EXPECT_EQ(status.Current(20), State::kNeedsPassword);
    status.Start();
    EXPECT_EQ(status.Current(20), State::kConnecting) << "a new start forgets the old pictures";
}

}  // namespace
