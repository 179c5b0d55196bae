#include <gtest/gtest.h>

#include "monitor/number_format.hpp"

using lumivane::monitor::format_fixed;

namespace {

TEST(NumberFormat, FixedDecimalsRoundTheExactValueWithTiesToEven) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {7.0f, 1, "7.0"},
        {0.0f, 1, "0.0"},
        {312.5f, 1, "312.5"},
        {0.25f, 1, "0.2"}, // exact tie: even digit
        {0.75f, 1, "0.8"}, // exact tie: even digit
        {0.35f, 1, "0.3"}, // stored as 0.3499999940...
        {0.15f, 1, "0.2"}, // stored as 0.1500000059...
        {0.45f, 1, "0.4"}, // stored as 0.4499999880...
        {0.55f, 1, "0.6"}, // stored as 0.5500000119...
        {0.05f, 1, "0.1"}, // stored as 0.0500000007...
        {99.96f, 1, "100.0"},
        {12.25f, 1, "12.2"},
        {812.4f, 0, "812"},
        {812.5f, 0, "812"},
        {813.5f, 0, "814"},
        {2.5f, 0, "2"},
        {0.5f, 0, "0"},
        {7934.5703125f, 0, "7935"},
        {15869.140625f, 0, "15869"},
        {1e10f, 0, "10000000000"},
        {16777217.0f, 0, "16777216"}, // the float nearest to it
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.text;
}

} // namespace
