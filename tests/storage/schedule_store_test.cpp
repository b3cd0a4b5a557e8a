/*
 * Exercises saving the whole schedule list to one JSON file and checks the results directly on
 * disk. A save goes through a temporary file next to the target, which is then renamed over it,
 * and an existing file that doesn't read as a schedule list is first moved aside. The tests cover
 * the bytes written, the error from each stage, the moved-aside copy and the lock that puts
 * concurrent saves in order.
 */
#include "storage/schedule_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "storage/schema_json.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::StoreTest;

class ScheduleStoreTest : public StoreTest {
  protected:
    std::filesystem::path file() const { return base() / "schedules.json"; }
    // Each call takes a new uuid, so schedules made with the same arguments still compare as
    // different.
    static Schedule make_schedule(std::string name) {
        auto schedule = Schedule::create(std::move(name), ScheduleTargetType::Script, new_uuid(),
                                         schedule_trigger::Interval{60}, 1.5, 2);
        EXPECT_TRUE(schedule.ok());
        return *schedule;
    }
};

TEST_F(ScheduleStoreTest, EmptyListIsWrittenAsBracketsAndCreatesTheBaseFolder) {
    ASSERT_TRUE(ScheduleStore::save_all({}).ok());
    EXPECT_EQ(read_file(file()), "[]");
    // The exact listing also shows that no temporary file is left after a successful save.
    EXPECT_EQ(names_in(base()), std::vector<std::string>{"schedules.json"});
}

TEST_F(ScheduleStoreTest, ListIsWrittenWholeInOrderAndReadsBack) {
    std::vector<Schedule> list = {make_schedule("a"), make_schedule("b")};
    ASSERT_TRUE(ScheduleStore::save_all(list).ok());
    std::string text = read_file(file());
    EXPECT_EQ(text, write_json(list, JsonStyle::Pretty));
    EXPECT_EQ(*read_schedule_list(text), list);
    // The second list is shorter, so a save that overwrote without truncating would leave a tail
    // and fail the read back.
    list.pop_back();
    ASSERT_TRUE(ScheduleStore::save_all(list).ok());
    EXPECT_EQ(*read_schedule_list(read_file(file())), list);
}

TEST_F(ScheduleStoreTest, FailureRows) {
    // A plain file at config_ makes the save fail with the system's message. It has to go before
    // create_directories below can build the folder.
    write_file(config_, "file");
    EXPECT_EQ(ScheduleStore::save_all({}).error().message, "Not a directory");
    std::filesystem::remove(config_);

    std::filesystem::create_directories(base());
    // A folder under the temporary name stops the first stage, before the target is touched.
    block_with_folder(base() / "schedules.json.tmp");
    auto temporary = ScheduleStore::save_all({});
    ASSERT_FALSE(temporary.ok());
    EXPECT_EQ(temporary.error().message, "スケジュール一時ファイルの書き込みに失敗しました");
    std::filesystem::remove_all(base() / "schedules.json.tmp");

    // With the folder on the target instead, the temporary file can be written and only the rename
    // fails, so the system's reason arrives as the cause.
    block_with_folder(file());
    auto renamed = ScheduleStore::save_all({make_schedule("new")});
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error().message, "スケジュールファイルのアトミック書き込みに失敗しました");
    ASSERT_NE(renamed.error().cause, nullptr);
    EXPECT_EQ(renamed.error().cause->message, "Is a directory");
    // The temporary file stays with the new list until the next write replaces it.
    EXPECT_EQ(read_schedule_list(read_file(base() / "schedules.json.tmp"))->size(), 1u);
    std::filesystem::remove_all(file());
    ASSERT_TRUE(ScheduleStore::save_all({}).ok());
    EXPECT_EQ(read_file(file()), "[]");
    EXPECT_FALSE(std::filesystem::exists(base() / "schedules.json.tmp"));
}

TEST_F(ScheduleStoreTest, UnparsableFileIsMovedAsideBeforeItIsReplaced) {
    // This is well-formed JSON, but its only entry has just an id, so it fails as a schedule list.
    write_file(file(), "[{\"id\": \"hand edited\"}]");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ScheduleStore::save_all({}).ok());
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, StartsWith("[schedule_store] 解析できないファイルを退避しました: "));
    auto names = names_in(base());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "schedules.json");
    EXPECT_THAT(names[1], StartsWith("schedules.json.bad-"));
    EXPECT_EQ(read_file(base() / names[1]), "[{\"id\": \"hand edited\"}]");
    // A good file is simply replaced.
    ASSERT_TRUE(ScheduleStore::save_all({}).ok());
    // Still two names: the "[]" from the first save was readable, so no second copy was set aside.
    EXPECT_EQ(names_in(base()).size(), 2u);
}

TEST_F(ScheduleStoreTest, LockTakenBeforeTheCopyOrdersTheSaves) {
    auto lock = ScheduleStore::lock_for_write();
    ASSERT_TRUE(lock.ok());
    std::atomic<bool> other_done{false};
    std::thread other([&] {
        EXPECT_TRUE(ScheduleStore::save_all({make_schedule("later copy")}).ok());
        other_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(other_done.load());
    // This overload works under the lock already held here, while the one in the thread has to
    // wait for it.
    ASSERT_TRUE(ScheduleStore::save_all(*lock, {make_schedule("earlier copy")}).ok());
    { auto released = std::move(*lock); }
    // Joining before the lock is released would hang, since the thread is waiting for it.
    other.join();
    EXPECT_EQ(read_schedule_list(read_file(file()))->at(0).name, "later copy");
}

}  // namespace
}  // namespace dovrenik
