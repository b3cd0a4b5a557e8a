/*
 * Settles which process works on a profile folder when several are started. A start tries to claim
 * the folder; if another process holds it, a windowed start asks the holder to raise its window
 * and takes its role from the answer, while a headless start becomes a guest at once. The holder's
 * side is answer_later_starts, which supplies the replies to those requests.
 */
#include "app/profile_start.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "storage/storage_paths.hpp"

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view raise_request = "raise";
constexpr std::string_view raised_answer = "raised";
constexpr std::string_view headless_answer = "headless";
// A holder answers at once; one that is starting up or closing down is given this long.
constexpr auto holder_patience = 10s;
// The holder waits this long for its window to come forward, and a later start a little
// longer for the holder's answer.
constexpr auto answer_patience = 5s;
constexpr std::chrono::milliseconds ask_patience = answer_patience + 1s;

// Empty means the claim could not be tried at all, which the callers treat as holding: the process
// starts without a claim. A claim whose holds() is false means another process has the folder.
std::optional<ProfileClaim> try_claim() {
    auto base = storage_paths::base_dir();
    if (!base.ok()) return std::nullopt;
    auto claim = ProfileClaim::try_claim(*base);
    if (!claim.ok()) {
        std::fputs(fmt::format("[profile] {} を確保できません: {}\n", base->string(),
                               claim.error().message)
                       .c_str(),
                   stderr);
        return std::nullopt;
    }
    return std::move(claim).value();
}

void say_guest(const char* program, const ProfileClaim& claim) {
    const pid_t holder = claim.holder_pid();
    std::string line = fmt::format(
        "[profile] {} は別の dovrenik (pid {}) が使用中です。{} はコマンドに応えますが、"
        "スケジューラとホットキーは起動しません\n",
        claim.folder().string(), holder > 0 ? std::to_string(holder) : "?", program);
    std::fputs(line.c_str(), stderr);
}

void say_unreachable(const ProfileClaim& claim) {
    const pid_t holder = claim.holder_pid();
    std::string line = fmt::format(
        "[profile] {} を使用中の dovrenik (pid {}) から応答がありません。2つ目のウィンドウは"
        "開かずに終了します\n",
        claim.folder().string(), holder > 0 ? std::to_string(holder) : "?");
    std::fputs(line.c_str(), stderr);
}

ProfileStart holder_of(std::optional<ProfileClaim> claim) {
    ProfileStart start;
    start.role = ProfileStart::Role::Holder;
    start.claim = std::move(claim);
    return start;
}

}  // namespace

ProfileStart claim_profile_for_window(const char* program) {
    const auto deadline = std::chrono::steady_clock::now() + holder_patience;
    for (;;) {
        auto claim = try_claim();
        // The claim is tried anew each round, so a holder that ends while it is being asked leaves
        // the folder to this process.
        if (!claim || claim->holds()) return holder_of(std::move(claim));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Of the 10 s, the first question may take 6 s; if it uses them all, about 3.9 s remain
        // after the pause for the second. The floor of 100 ms still gives a round begun at or past
        // the deadline one short question.
        auto answer = claim->ask_holder(raise_request, std::clamp(left, 100ms, ask_patience));
        if (answer.ok() && *answer == raised_answer) {
            std::fputs(
                fmt::format("[profile] {} は既に起動しています。そのウィンドウを前面に出しました\n",
                            claim->folder().string())
                    .c_str(),
                stderr);
            return {ProfileStart::Role::HandedOver, std::nullopt};
        }
        // The holder has no window to raise, so this process may open its own as a guest.
        if (answer.ok() && *answer == headless_answer) {
            say_guest(program, *claim);
            return {ProfileStart::Role::Guest, std::move(claim)};
        }
        // A holder that may have a window is never joined by a second one on its profile.
        if (std::chrono::steady_clock::now() > deadline) {
            say_unreachable(*claim);
            return {ProfileStart::Role::Unreachable, std::nullopt};
        }
        // The holder has not come up yet, is on its way out, or is busy: ask again shortly.
        std::this_thread::sleep_for(100ms);
    }
}

ProfileStart claim_profile_headless(const char* program) {
    auto claim = try_claim();
    if (!claim || claim->holds()) return holder_of(std::move(claim));
    say_guest(program, *claim);
    return {ProfileStart::Role::Guest, std::move(claim)};
}

void answer_later_starts(ProfileStart& start, AppHandle& app) {
    if (start.role != ProfileStart::Role::Holder || !start.claim) return;
    auto served = start.claim->serve_requests([&app](std::string_view request) -> std::string {
        // Only "raised" and "headless" settle the asker's loop in claim_profile_for_window;
        // "unknown", "busy" and "closing" make it ask again until its deadline.
        if (request != raise_request) return "unknown";
        if (app.windows() == nullptr) return std::string(headless_answer);
        // Shared with the task because the main thread may run it after the wait below has given
        // up; a promise on this stack would be gone by then.
        auto raised = std::make_shared<std::promise<bool>>();
        auto shown = raised->get_future();
        app.run_on_main([&app, raised] {
            WindowControl* windows = app.windows();
            raised->set_value(windows->has_window("main") && windows->focus_window("main").ok());
        });
        if (shown.wait_for(answer_patience) != std::future_status::ready) return "busy";
        return shown.get() ? std::string(raised_answer) : "closing";
    });
    if (!served.ok()) {
        std::fputs(fmt::format("[profile] 後から起動したプロセスに応えられません: {}\n",
                               served.error().message)
                       .c_str(),
                   stderr);
    }
}

// Goes by the claim and not the role, so it withdraws a guest's claim too and leaves a start
// without one alone.
void stop_answering_later_starts(ProfileStart& start) {
    if (start.claim) start.claim->withdraw();
}

}  // namespace dovrenik
