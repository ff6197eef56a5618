/*
 * Turns the fixer's report records into JSON. Each table pairs a JSON key with a member of
 * FixAction, FixProblem or FixReport, and the three toJson overloads write a record through its
 * table.
 */
#include "modfix/fix_report.h"

#include "core/json_fields.h"

namespace tavro {
namespace {

constexpr auto kActionFields = fieldTable(
    field("kind", &FixAction::kind),
    field("mod", &FixAction::mod),
    field("detail", &FixAction::detail));

constexpr auto kProblemFields = fieldTable(
    field("severity", &FixProblem::severity),
    field("mod", &FixProblem::mod),
    field("detail", &FixProblem::detail));

// Only "sources" carries omitEmpty, so a report with no merged instances has no such key, while
// empty actions or problems are still written.
constexpr auto kReportFields = fieldTable(
    field("title", &FixReport::title),
    field("instanceId", &FixReport::instanceId),
    field("instance", &FixReport::instance),
    field("applied", &FixReport::applied),
    field("mods", &FixReport::mods),
    field("actions", &FixReport::actions),
    field("problems", &FixReport::problems),
    field("sources", &FixReport::sources).omitEmpty(),
    field("created", &FixReport::created));

}  // namespace

Json toJson(const FixAction& a) { return kActionFields.write(a); }
Json toJson(const FixProblem& p) { return kProblemFields.write(p); }
Json toJson(const FixReport& r) { return kReportFields.write(r); }

}  // namespace tavro
