#pragma once
// Expected-output files of the host simulator's end-to-end scripts.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sp::host {

struct Expectations {
  std::vector<std::string> lines;  // in output order; '*' matches any run of characters
  bool anyHost = false;            // "# any-host": host lines need not all be expected
  int exitStatus = 0;              // "# exit N"
};

// Lines starting with '#' are comments, except the two directives; blank lines are skipped.
// Throws std::invalid_argument for a malformed "# exit" directive.
Expectations ParseExpectations(std::string_view text);

bool LineMatches(std::string_view pattern, std::string_view line);

// Why `output` does not meet the expectations, or nullopt when it does. Expected lines must
// appear in order with anything between them, but no host line may be skipped on the way, so
// each host call of the output is matched by its own expected line.
std::optional<std::string> FindMismatch(const Expectations& expected,
                                        const std::vector<std::string>& output, int exitStatus);

std::vector<std::string> SplitLines(std::string_view text);

// The host options of a script: its first line when it reads "#! OPTIONS", split at blanks,
// with each `${NAME}` of `variables` replaced inside the words.
std::vector<std::string> ScriptOptions(std::string_view script,
                                       const std::map<std::string, std::string>& variables);

}  // namespace sp::host
