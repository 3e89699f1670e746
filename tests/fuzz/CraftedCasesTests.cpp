// The crafted cases of every hostile-input target, as tests: each must end in a clean load or
// a clear refusal, the one its case expects. Cases of faults known and reported to the code's
// owner are listed, as a skipped test, until the fault is fixed.

#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace
{
    struct TargetCase
    {
        const fuzzing::Target* target;
    };

    void PrintTo (const TargetCase& c, std::ostream* os)
    {
        *os << c.target->name;
    }

    std::vector<TargetCase> allTargets()
    {
        std::vector<TargetCase> targets;

        for (const auto* target : fuzzing::registry())
            targets.push_back ({ target });

        return targets;
    }

    const char* describe (fuzzing::Outcome outcome)
    {
        return outcome == fuzzing::Outcome::loaded ? "loaded" : "refused";
    }

    /** Releases the shared processor while the framework is still running. */
    class SharedProcessorRelease final : public ::testing::Environment
    {
    public:
        void TearDown() override { fuzzing::releaseShared(); }
    };

    const auto* const release = ::testing::AddGlobalTestEnvironment (new SharedProcessorRelease());

    class CraftedCases : public ::testing::TestWithParam<TargetCase>
    {
    };
}

TEST_P (CraftedCases, endInACleanLoadOrAClearRefusal)
{
    const auto& target = *GetParam().target;
    const auto cases = target.craftedCases();
    ASSERT_FALSE (cases.empty());

    for (const auto& c : cases)
    {
        if (c.knownFault != nullptr)
        {
            const auto& listed = target.knownFaults;
            EXPECT_NE (std::find (listed.begin(), listed.end(), c.knownFault), listed.end()) << c.name << ": its known fault is not the target's";
            continue;
        }

        SCOPED_TRACE (c.name);
        const auto verdict = target.run (c.bytes.data(), c.bytes.size());

        if (! verdict.isSound())
        {
            ADD_FAILURE() << verdict.fault;
            continue;
        }

        if (c.expect != fuzzing::Expect::either)
        {
            const auto expected = c.expect == fuzzing::Expect::loads ? fuzzing::Outcome::loaded : fuzzing::Outcome::refused;
            EXPECT_EQ (verdict.outcome, expected) << "was " << describe (verdict.outcome) << ", expected " << describe (expected);
        }
    }
}

// The cases of known faults are not run: a fault may crash or trip the framework's assertions.
TEST_P (CraftedCases, knownFaultsAwaitingAFix)
{
    const auto cases = GetParam().target->craftedCases();
    std::string waiting;

    for (const auto* fault : GetParam().target->knownFaults)
    {
        std::string names;

        for (const auto& c : cases)
            if (c.knownFault == fault)
                names += (names.empty() ? "" : ", ") + c.name;

        if (! names.empty())
            waiting += "\n- " + std::string (fault->note) + "\n  Cases: " + names;
    }

    if (! waiting.empty())
        GTEST_SKIP() << "not run, known and reported:" << waiting;
}

INSTANTIATE_TEST_SUITE_P (Targets, CraftedCases, ::testing::ValuesIn (allTargets()),
                          [] (const ::testing::TestParamInfo<TargetCase>& param) { return std::string (param.param.target->name); });
