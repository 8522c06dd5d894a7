// manifest.toml: constraints, entry conditions and requirements on other packages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mods/package_store/constraint_check.h"
#include "tests/mods/package_store/manifest_fixture.h"

namespace manifest_constraints_test {

using namespace PSXZorvV4;
using namespace modtest;  // the manifests and the reader's verdicts

namespace {

// Integer options "lo" (default 3) and "hi" (default 2), choice options "c1" (a) and "c2" (b), a
// boolean "on" and a choice "mode" (fast or slow) of feature "f", and an integer "x" of feature "g".
const std::string kOptions =
    "[[option]]\nfeature = \"f\"\nid = \"lo\"\nlabel = \"Low\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 3\n"
    "[[option]]\nfeature = \"f\"\nid = \"hi\"\nlabel = \"High\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 2\n"
    "[[option]]\nfeature = \"f\"\nid = \"c1\"\nlabel = \"C1\"\ntype = \"choice\"\ndefault = \"a\"\n"
    "choices = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }]\n"
    "[[option]]\nfeature = \"f\"\nid = \"c2\"\nlabel = \"C2\"\ntype = \"choice\"\ndefault = \"b\"\n"
    "choices = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }]\n"
    "[[option]]\nfeature = \"f\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\n"
    "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"fast\"\n"
    "choices = [{ value = \"fast\", label = \"Fast\" }, { value = \"slow\", label = \"Slow\" }]\n"
    "[[option]]\nfeature = \"g\"\nid = \"x\"\nlabel = \"X\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 0\n";

std::string with_options(int format, const std::string& tables) { return feature_manifest(format, "", kOptions + tables); }

std::string constraint(const std::string& lines) { return "[[constraint]]\nfeature = \"f\"\n" + lines + "\n"; }

std::string requirement(const std::string& lines) {
    return "[[requirement]]\nfeature = \"f\"\npackage = \"other\"\nrequires_feature = \"base\"\n" + lines + "\n";
}

}  // namespace

TEST(ManifestConstraints, EachRuleIsRefusedWithItsMessage) {
    const struct {
        const char* label;
        std::string manifest;
        std::string message;
    } rows[] = {
        {"constraint below 3", with_options(2, constraint("kind = \"ordered_integer\"")), "constraints require format_version 3"},
        {"constraint feature", with_options(3, "[[constraint]]\nfeature = \"z\"\nkind = \"ordered_integer\"\n"),
         "constraint references unknown feature"},
        {"direction", with_options(3, constraint("kind = \"ordered_integer\"\ndirection = \"up\"\noptions = [\"lo\", \"hi\"]")),
         "ordered_integer direction must be nondecreasing or nonincreasing"},
        {"one option", with_options(3, constraint("kind = \"ordered_integer\"\ndirection = \"nonincreasing\"\noptions = [\"lo\"]")),
         "ordered_integer requires at least two options"},
        {"choice in ordered",
         with_options(3, constraint("kind = \"ordered_integer\"\ndirection = \"nonincreasing\"\noptions = [\"lo\", \"c1\"]")),
         "ordered_integer must reference same-feature integer options"},
        {"other feature in ordered",
         with_options(3, constraint("kind = \"ordered_integer\"\ndirection = \"nonincreasing\"\noptions = [\"lo\", \"x\"]")),
         "ordered_integer must reference same-feature integer options"},
        {"duplicate in ordered",
         with_options(3, constraint("kind = \"ordered_integer\"\ndirection = \"nonincreasing\"\noptions = [\"lo\", \"hi\", \"lo\"]")),
         "ordered_integer contains a duplicate option"},
        {"defaults decrease",
         with_options(3, constraint("kind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"lo\", \"hi\"]")),
         "constraint defaults are invalid: Low must be less than or equal to High"},
        {"defaults increase",
         with_options(3, constraint("kind = \"ordered_integer\"\ndirection = \"nonincreasing\"\noptions = [\"hi\", \"lo\"]")),
         "constraint defaults are invalid: High must be greater than or equal to Low"},
        {"requires_feature below 4", with_options(3, constraint("kind = \"requires_feature\"\nrequires_feature = \"g\"")),
         "requires_feature constraints require format_version 4"},
        {"requires unknown feature", with_options(4, constraint("kind = \"requires_feature\"\nrequires_feature = \"z\"")),
         "requires_feature references unknown feature"},
        {"requires option alone",
         with_options(4, constraint("kind = \"requires_feature\"\nrequires_feature = \"g\"\nrequires_option = \"x\"")),
         "requires_feature option constraint requires both requires_option and requires_value"},
        {"requires unknown option",
         with_options(4, constraint("kind = \"requires_feature\"\nrequires_feature = \"g\"\nrequires_option = \"lo\"\nrequires_value = \"1\"")),
         "requires_feature references unknown option"},
        {"requires bad value",
         with_options(4, constraint("kind = \"requires_feature\"\nrequires_feature = \"g\"\nrequires_option = \"x\"\nrequires_value = \"10\"")),
         "requires_feature references invalid option value"},
        {"distinct below 11", with_options(10, constraint("kind = \"distinct_values\"\noptions = [\"c1\", \"c2\"]")),
         "distinct_values requires format_version 11"},
        {"distinct one option", with_options(11, constraint("kind = \"distinct_values\"\noptions = [\"c1\"]")),
         "distinct_values requires at least two options"},
        {"distinct integer", with_options(11, constraint("kind = \"distinct_values\"\noptions = [\"c1\", \"lo\"]")),
         "distinct_values must reference distinct same-feature choice options"},
        {"distinct repeated", with_options(11, constraint("kind = \"distinct_values\"\noptions = [\"c1\", \"c1\"]")),
         "distinct_values must reference distinct same-feature choice options"},
        {"distinct defaults", with_options(11, constraint("kind = \"distinct_values\"\noptions = [\"c1\", \"c2\", \"mode\"]") +
                                                   "[[option]]\nfeature = \"f\"\nid = \"c3\"\nlabel = \"C3\"\ntype = \"choice\"\n"
                                                   "default = \"a\"\nchoices = [{ value = \"a\", label = \"A\" }]\n" +
                                                   constraint("kind = \"distinct_values\"\noptions = [\"c1\", \"c3\"]")),
         "distinct_values defaults must be unique"},
        {"unknown kind", with_options(11, constraint("kind = \"sum\"")), "unknown constraint kind"},
        {"requirement in legacy", legacy_manifest(7, "", "[[requirement]]\nfeature = \"legacy\"\n"),
         "requirements require explicit [[feature]] ownership"},
        {"requirement below 7", with_options(6, requirement("")), "requirements require format_version 7"},
        {"requirement extra key", with_options(7, requirement("note = \"x\"")), "requirement has unknown field: note"},
        {"requirement unknown feature",
         with_options(7, "[[requirement]]\nfeature = \"z\"\npackage = \"other\"\nrequires_feature = \"base\"\n"),
         "requirement references unknown feature"},
        {"requirement uppercase",
         with_options(7, "[[requirement]]\nfeature = \"f\"\npackage = \"other\"\nrequires_feature = \"Base\"\n"),
         "requirement references an invalid id"},
        {"requirement own package",
         with_options(7, "[[requirement]]\nfeature = \"f\"\npackage = \"demo\"\nrequires_feature = \"g\"\n"),
         "requirement names its own package; use a requires_feature [[constraint]] instead"},
        {"requirement empty version", with_options(7, requirement("version = \"\"")), "requirement version is empty"},
        {"condition half", with_options(7, requirement("when_option = \"mode\"")),
         "requirement condition requires both when_option and when_value"},
        {"condition conflict", with_options(7, requirement("when_option = \"mode\"\nwhen_value = \"fast\"\nwhen = { mode = \"slow\" }")),
         "requirement has conflicting conditions for mode"},
        {"condition other feature", with_options(7, requirement("when = { x = \"1\" }")), "requirement references unknown option"},
        {"condition bad value", with_options(7, requirement("when = { mode = \"medium\" }")),
         "requirement condition has invalid option value"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), row.message) << row.label << "\n" << row.manifest;
}

TEST(ManifestConstraints, ReadsConstraintsAndRequirements) {
    const ModPackage package = read_ok(with_options(11,
        constraint("kind = \"ordered_integer\"\ndirection = \"nonincreasing\"\noptions = [\"lo\", \"hi\"]") +
        constraint("kind = \"requires_feature\"\nrequires_feature = \"f\"") +  // its own feature is fine
        constraint("kind = \"requires_feature\"\nrequires_feature = \"g\"\nrequires_option = \"x\"\nrequires_value = \"4\"") +
        constraint("kind = \"distinct_values\"\noptions = [\"c1\", \"c2\"]") +
        requirement("version = 3\nwhen_option = \"mode\"\nwhen_value = \"slow\"\nwhen = { mode = \"slow\", on = \"true\" }")));
    ASSERT_EQ(package.constraints.size(), 4u);
    EXPECT_EQ(package.constraints[0].direction, ModOrderDirection::nonincreasing);
    EXPECT_EQ(package.constraints[2].requires_value, "4");
    EXPECT_EQ(package.constraints[3].kind, ModConstraintKind::distinct_values);
    ASSERT_EQ(package.requirements.size(), 1u);
    EXPECT_EQ(package.requirements[0].version, "*");  // an integer version reads as "*"
    EXPECT_EQ(package.requirements[0].conditions, (ModConditions{{"mode", "slow"}, {"on", "true"}}));

    // Equal defaults pass both directions.
    const std::string equal = "[[option]]\nfeature = \"f\"\nid = \"p\"\nlabel = \"P\"\ntype = \"integer\"\nmin = 0\nmax = 9\n"
                              "default = 3\n";
    for (const char* direction : {"nondecreasing", "nonincreasing"}) {
        EXPECT_EQ(refusal(with_options(3, equal + constraint(std::string("kind = \"ordered_integer\"\ndirection = \"") +
                                                               direction + "\"\noptions = [\"lo\", \"p\"]"))),
                  "accepted")
            << direction;
    }
}

TEST(ConstraintSatisfied, ChecksEachAdjacentPair) {
    ModPackage package;
    for (const char* id : {"a", "b", "c"}) {
        ModOption option;
        option.feature = "f";
        option.id = id;
        option.label = std::string("Label ") + id;
        option.kind = ModOptionKind::integer;
        package.options.push_back(option);
    }
    ModConstraint ordered;
    ordered.feature = "f";
    ordered.options = {"a", "b", "c", "missing"};
    const struct {
        ModOrderDirection direction;
        std::map<std::string, std::string> values;
        bool satisfied;
        const char* reason;
    } rows[] = {
        {ModOrderDirection::nondecreasing, {{"a", "1"}, {"b", "3"}, {"c", "2"}, {"missing", "9"}}, false,
         "Label b must be less than or equal to Label c"},
        {ModOrderDirection::nondecreasing, {{"a", "1"}, {"b", "+2"}, {"c", "2"}, {"missing", "9"}}, false,
         "constraint references a non-integer value"},
        {ModOrderDirection::nondecreasing, {{"a", "1"}, {"b", "1"}, {"c", "2"}, {"missing", "1"}}, false,
         "Label c must be less than or equal to missing"},
        {ModOrderDirection::nonincreasing, {{"a", "3"}, {"b", "3"}, {"c", "-1"}, {"missing", "-1"}}, true, ""},
        {ModOrderDirection::nonincreasing, {{"a", "3"}, {"b", "4"}, {"c", "0"}, {"missing", "0"}}, false,
         "Label a must be greater than or equal to Label b"},
    };
    for (const auto& row : rows) {
        ordered.direction = row.direction;
        std::string reason;
        const auto value_of = [&](const std::string& id) { return row.values.at(id); };
        EXPECT_EQ(constraint_satisfied(package, ordered, value_of, &reason), row.satisfied);
        EXPECT_EQ(reason, row.reason);
    }
    ModConstraint other = ordered;
    other.kind = ModConstraintKind::requires_feature;
    std::string reason = "kept";
    EXPECT_FALSE(constraint_satisfied(package, other, [](const std::string&) { return std::string("1"); }, &reason));
    EXPECT_EQ(reason, "kept");
}

}  // namespace manifest_constraints_test
