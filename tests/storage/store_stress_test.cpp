// Many writers at once: the stores serialise them so that no index or list update is lost.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/core.h>

#include "storage/execution_log.hpp"
#include "storage/macro_store.hpp"
#include "storage/script_store.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using testing_support::StoreTest;
using StoreStressTest = StoreTest;

// Sixteen threads by twelve rounds give 192 created macros in the first test; the other tests set
// their own round counts.
constexpr int kThreads = 16;
constexpr int kRoundsPerThread = 12;

// Each thread tracks in mine what should still exist and merges it into survivors once at the end.
// Deletes fall in rounds 2, 5, 8 and 11 and second saves in rounds 3, 7 and 11, so a thread ends
// with 12 - 4 = 8 macros and the store with 128. The index must then agree with survivors, and
// each item file with its index entry.
TEST_F(StoreStressTest, ConcurrentSavesAndDeletesOfMacrosLoseNothing) {
    std::mutex survivors_mutex;
    std::map<std::string, std::string> survivors;  // id -> name
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            std::vector<MacroData> mine;
            for (int round = 0; round < kRoundsPerThread; ++round) {
                auto macro = MacroData::create(fmt::format("t{}-r{}", thread, round));
                macro.events.push_back(macro_event::Wait{static_cast<std::uint64_t>(round)});
                EXPECT_TRUE(MacroStore::save(macro).ok());
                mine.push_back(macro);
                // Every third round deletes one of this thread's earlier macros, and every
                // fourth saves one again (a rename), so saves and deletes interleave.
                if (round % 3 == 2) {
                    // front is the oldest macro this thread still has, while back, renamed below,
                    // is the one made in this round.
                    EXPECT_TRUE(MacroStore::remove(mine.front().id).ok());
                    mine.erase(mine.begin());
                }
                if (round % 4 == 3 && !mine.empty()) {
                    mine.back().name += "*";
                    EXPECT_TRUE(MacroStore::save(mine.back()).ok());
                }
            }
            // Taken after the rounds are over, so this mutex does not serialise the saves under
            // test.
            std::lock_guard guard(survivors_mutex);
            for (const auto& macro : mine) survivors[macro.id] = macro.name;
        });
    }
    // After the joins no thread touches survivors, so it is read below without its mutex.
    for (auto& thread : threads) thread.join();

    auto listed = MacroStore::list();
    ASSERT_TRUE(listed.ok());
    std::map<std::string, std::string> listed_by_id;
    for (const auto& entry : *listed) listed_by_id[entry.id] = entry.name;
    // The map keeps one entry per id, so a repeated id would make it smaller than the list.
    EXPECT_EQ(listed->size(), listed_by_id.size()) << "an identifier is listed twice";
    // Names are compared too: a rename lost to a concurrent index write would show here even with
    // all ids present.
    EXPECT_EQ(listed_by_id, survivors);
    for (std::size_t index = 1; index < listed->size(); ++index) {
        // Equal times are allowed, as two saves may carry the same timestamp.
        EXPECT_GE((*listed)[index - 1].updated_at, (*listed)[index].updated_at);
    }
    // Every listed macro loads and matches its entry; no other macro file is left.
    for (const auto& entry : *listed) {
        auto macro = MacroStore::load(entry.id);
        ASSERT_TRUE(macro.ok());
        EXPECT_EQ(MacroMeta::from(*macro), entry);
    }
    auto files = names_in(base() / "macros");
    EXPECT_EQ(files.size(), survivors.size() + 1);  // the items and index.json
    EXPECT_FALSE(any_temporary_in(base() / "macros"));
}

TEST_F(StoreStressTest, ConcurrentScriptSavesWithHeldLocksLoseNothing) {
    std::vector<std::thread> threads;
    std::mutex ids_mutex;
    std::set<std::string> ids;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 8; ++round) {
                auto script = ScriptData::create(fmt::format("t{}-r{}", thread, round), "");
                if (round % 2 == 0) {
                    // Even rounds take the store's write lock themselves and hand it to the save
                    // overload that accepts it; odd rounds call save without one. Both kinds
                    // compete for the same index. The lock variable's scope ends with this block,
                    // before ids_mutex is taken.
                    auto lock = ScriptStore::lock_for_write();
                    // A failed ASSERT returns from the lambda, so it ends this thread's rounds and
                    // not the test.
                    ASSERT_TRUE(lock.ok());
                    EXPECT_TRUE(ScriptStore::save(*lock, script).ok());
                } else {
                    EXPECT_TRUE(ScriptStore::save(script).ok());
                }
                std::lock_guard guard(ids_mutex);
                ids.insert(script.id);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto listed = ScriptStore::list();
    ASSERT_TRUE(listed.ok());
    std::set<std::string> listed_ids;
    for (const auto& entry : *listed) listed_ids.insert(entry.id);
    // 16 threads by 8 rounds give 128 ids, and an index update lost between the two ways of saving
    // would leave one out.
    EXPECT_EQ(listed_ids, ids);
    EXPECT_FALSE(any_temporary_in(base() / "scripts"));
}

TEST_F(StoreStressTest, ConcurrentLogAddsAndClearsKeepEveryEntryAddedAfterTheClear) {
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread] {
            for (int round = 0; round < 10; ++round) {
                EXPECT_TRUE(
                    execution_log::add_entry(fmt::format("t{}-r{}", thread, round), "macro", "ok")
                        .ok());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(execution_log::load_all()->size(), std::size_t{kThreads * 10});

    ASSERT_TRUE(execution_log::clear_entries().ok());
    // Drops the thread objects already joined, because the last join loop would otherwise join
    // them again, which throws.
    threads.clear();
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([thread] {
            for (int round = 0; round < 5; ++round) {
                EXPECT_TRUE(execution_log::add_entry("after", "macro", "ok").ok());
                // Thread 0 clears after its third add, so its adds in rounds 3 and 4 come later
                // and must survive whatever the other threads do: hence at least 2 below.
                if (thread == 0 && round == 2) {
                    EXPECT_TRUE(execution_log::clear_entries().ok());
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto entries = *execution_log::load_all();
    // The clear removed at most what came before it; nothing written after it is lost.
    EXPECT_GE(entries.size(), 2u);
    // 20 is everything written in this phase, 4 threads by 5 rounds; more would mean that entries
    // from before the first clear came back.
    EXPECT_LE(entries.size(), 20u);
    EXPECT_FALSE(any_temporary_in(base()));
}

}  // namespace
}  // namespace dovrenik
