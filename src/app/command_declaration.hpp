#pragma once
// What the contract description says of one command, without its body: the name, the
// arguments it reads (key, kind, and for a record the record's name), where the body
// runs and whether the arguments are read at all. The table of all of them is generated
// from contract/commands.json into app/command_declarations.hpp; the bodies are joined
// to it by name in command_table.cpp.

#include <span>
#include <string_view>

#include "commands/command_arguments.hpp"

namespace dovrenik {

enum class CommandThread {
    Main,  // at once, inside the router, holding the event loop until it ends
    Pool,  // as an independent task on the pool; the router returns at once
};

enum class ArgumentReading {
    Declared,  // the row's arguments are read and checked before the body runs
    Ignored,   // the row answers without looking at what it was sent
};

struct DeclaredArgument {
    std::string_view key;
    ArgumentKind kind;
    std::string_view record;  // Record only: the name its reader is found by
};

struct CommandDeclaration {
    std::string_view name;
    std::span<const DeclaredArgument> arguments;  // in the order they are read
    CommandThread thread;
    ArgumentReading reading;
};

}  // namespace dovrenik
