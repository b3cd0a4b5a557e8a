#pragma once
// The schedule service: holds the shared schedule list; schedules.json is its copy.

#include <memory>
#include <mutex>
#include <vector>

#include "storage/schema.hpp"

namespace dovrenik {

struct ScheduleList {
    std::mutex mutex;
    std::vector<Schedule> schedules;
};

class SchedulerService {
public:
    ScheduleList& list() { return *list_; }
    const std::shared_ptr<ScheduleList>& list_ptr() const { return list_; }

private:
    std::shared_ptr<ScheduleList> list_ = std::make_shared<ScheduleList>();
};

}  // namespace dovrenik
