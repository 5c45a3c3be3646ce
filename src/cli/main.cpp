#include "cli/commands.h"
#include "platform/apart.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    const auto arguments = kelbrin::command_arguments(argc, argv);
    return kelbrin::run_apart([&] { return kelbrin::cli::run(arguments); });
}
