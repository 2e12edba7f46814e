#include "tools/lint/LintOptions.h"

const tvocli::ProgramUsage& LintProgram() {
    static const tvocli::ProgramUsage programUsage{
        "tarvelo-lint",
        "[--json] [--library DIR]... [--datarefs FILE] [PATH...]",
        "Checks Tarvelo scenery packages with the plugin's own readers.\n"
        "PATH is a scenery package (its folder, or any file in it), a \"Custom Scenery\" folder or an\n"
        "X-Plane root (default: the current folder).\n"
        "Exit status: 0 without errors, 1 with errors (a PATH without any package is one), 2 on a usage\n"
        "error.",
        {
            {"--json", "", "write the diagnostics as JSON instead of file:line: severity: message lines"},
            {"--library", "DIR",
             "a further library folder (holding a library.txt, or folders that do) whose virtual\n"
             "object paths count as resolved; may be given more than once"},
            {"--datarefs", "FILE",
             "X-Plane's dataref list (the format of its Resources/plugins/DataRefs.txt, which is\n"
             "used when the package sits in an X-Plane folder that has one): the sim/ datarefs a\n"
             "package reads or writes are checked against it"},
        }};
    return programUsage;
}

LintOptions LintOptionsFrom(const tvocli::CommandLine& command) {
    LintOptions options;
    options.vctPaths = command.vctOperands;
    for (const tvocli::ParsedOption& option : command.vctOptions) {
        if (option.strName == "--json") {
            options.bJson = true;
        } else if (option.strName == "--library") {
            options.vctLibraries.push_back(option.strValue);
        } else if (option.strName == "--datarefs") {
            options.strDatarefs = option.strValue;
        }
    }
    return options;
}
