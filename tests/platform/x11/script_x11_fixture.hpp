#pragma once
// A script runner wired to the real X server, as the application wires it: XTEST input,
// the XTEST typer and the platform's desktop. Runs are waited for, or started and steered.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_desktop_wiring.hpp"
#include "platform/x11/x11_input_display.hpp"
#include "platform/x11/xtest_injector.hpp"
#include "platform/x11/xtest_typer.hpp"
#include "script/parser.hpp"
#include "script/script_runner.hpp"

namespace dovrenik::x11_testing {

struct ScriptX11Fixture : ::testing::Test {
    std::shared_ptr<InjectorRegistry> registry = std::make_shared<InjectorRegistry>();
    std::shared_ptr<TextTyper> typer = make_xtest_typer(registry);
    ScriptRunner runner;

    void SetUp() override {
        runner.set_injector_factory(std::make_shared<XTestInjectorFactory>(registry));
        runner.set_text_typer(typer);
        runner.set_desktop(make_platform_script_desktop(nullptr, make_x11_input_display()));
    }
    // As the process does when it ends: the next test starts with the keyboard map whole.
    void TearDown() override { typer->give_back_lent_keys(); }

    // A run going on: the [ERROR] and PRINT lines it produced, once it has ended.
    struct Started {
        std::shared_ptr<std::vector<std::string>> prints;
        std::future<void> ended;
        std::vector<std::string> wait() {
            EXPECT_EQ(ended.wait_for(std::chrono::seconds(180)), std::future_status::ready);
            return *prints;
        }
    };

    Started start(std::string_view text, double speed = 1.0) {
        ParseResult parsed = parse(text);
        EXPECT_TRUE(parsed.ok());
        auto prints = std::make_shared<std::vector<std::string>>();
        auto finished = std::make_shared<std::promise<void>>();
        ScriptRunCallbacks callbacks;
        callbacks.print = [prints](const std::string& line) { prints->push_back(line); };
        callbacks.stopped = [finished](RunOutcome) { finished->set_value(); };
        Started started{prints, finished->get_future()};
        runner.run(parsed.take_statements(), speed, 1, callbacks);
        return started;
    }

    // Runs `text` to its end; the [ERROR] and PRINT lines it produced.
    std::vector<std::string> run(std::string_view text, double speed = 1.0) {
        return start(text, speed).wait();
    }
};

}  // namespace dovrenik::x11_testing
