#include "timedata/utc_bin.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_data.h"
#include "utc_bin_image.h"

namespace {

class UtcBinTest : public ::testing::Test {
  protected:
    std::string write(const std::vector<char>& bytes) {
        const std::string path = dir_.filePath("utc.bin").toStdString();
        write_image(path, bytes);
        return path;
    }
    std::unique_ptr<TIME_conv> load(const std::vector<char>& bytes) {
        return load_utc_bin(write(bytes).c_str());
    }

    QTemporaryDir dir_;
};

TEST_F(UtcBinTest, ReadsEveryFieldOfAWellFormedFile) {
    file_parts parts;
    parts.spans[1].tai_utc = 1.4228180;
    parts.spans[1].mjd0 = 37300.0F;
    parts.spans[1].rate = 0.001296F;
    const auto conv = load(parts.build());
    ASSERT_NE(conv, nullptr);
    EXPECT_TRUE(conv->loaded);
    EXPECT_EQ(conv->search_index, -1);
    EXPECT_EQ(conv->reform_jd, 2299160.5);
    EXPECT_EQ(conv->last_observation.year, 2026);
    EXPECT_EQ(conv->last_observation.month, 7);
    EXPECT_EQ(conv->last_observation.day, 23);
    ASSERT_EQ(conv->utc_spans.size(), 2U);
    EXPECT_EQ(conv->utc_spans[0].year, 1972);
    EXPECT_EQ(conv->utc_spans[0].tai_utc, 10.0);
    EXPECT_EQ(conv->utc_spans[1].tai_utc, 1.4228180);
    EXPECT_EQ(conv->utc_spans[1].mjd0, 37300.0F);
    EXPECT_EQ(conv->utc_spans[1].rate, 0.001296F);
    ASSERT_EQ(conv->deltat_table.size(), 12U);
    EXPECT_EQ(conv->deltat_table[11].year, 2011.0F);
    EXPECT_EQ(conv->deltat_table[11].delta_t, 71.0F);
    EXPECT_EQ(conv->deltat_a, 0.003);
    EXPECT_EQ(conv->deltat_b, -11.5);
    EXPECT_EQ(conv->deltat_c, 10300.25);
}

TEST_F(UtcBinTest, CountsAtTheirLimits) {
    file_parts one_span;
    one_span.spans.resize(1);
    one_span.span_count = 1;
    EXPECT_NE(load(one_span.build()), nullptr);

    file_parts no_span;
    no_span.spans.clear();
    no_span.span_count = 0;
    EXPECT_EQ(load(no_span.build()), nullptr);

    EXPECT_EQ(load(file_parts(11).build()), nullptr);
    EXPECT_NE(load(file_parts(12).build()), nullptr);

    // Bytes after the coefficients are ignored.
    auto longer = file_parts().build();
    longer.insert(longer.end(), {'x', 'y', 'z'});
    EXPECT_NE(load(longer), nullptr);
}

// Spans and rows that are not numbers or do not rise would send the DeltaT
// lookup outside its table, and coefficients that are not numbers would make
// every DeltaT after it none, and the window show dates of no meaning: such a
// file is damaged and is refused like a missing one.
TEST_F(UtcBinTest, RefusesSpansAndRowsOutOfOrderOrNoNumbers) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        void (*damage)(file_parts&);
    } cases[] = {
        {"spans out of order", [](file_parts& p) { std::swap(p.spans[0], p.spans[1]); }},
        {"two spans of one date", [](file_parts& p) { p.spans[0] = p.spans[1]; }},
        {"span month after", [](file_parts& p) { p.spans[0] = {2017, 2, 1, 10.0, 0.0F, 0.0F}; }},
        {"TAI - UTC no number", [](file_parts& p) { p.spans[1].tai_utc = nan; }},
        {"MJD0 no number", [](file_parts& p) { p.spans[0].mjd0 = infinity; }},
        {"rate no number", [](file_parts& p) { p.spans[1].rate = nan; }},
        {"rows out of order", [](file_parts& p) { std::swap(p.rows[0], p.rows[5]); }},
        {"two rows of one year", [](file_parts& p) { p.rows[7].year = p.rows[6].year; }},
        {"first year no number", [](file_parts& p) { p.rows[0].year = nan; }},
        {"last year infinite", [](file_parts& p) { p.rows[11].year = infinity; }},
        {"DeltaT no number", [](file_parts& p) { p.rows[3].delta_t = nan; }},
        {"curvature no number", [](file_parts& p) { p.deltat_a = nan; }},
        {"slope infinite", [](file_parts& p) { p.deltat_b = -infinity; }},
        {"constant no number", [](file_parts& p) { p.deltat_c = nan; }},
    };
    for (const auto& c : cases) {
        file_parts parts;
        c.damage(parts);
        EXPECT_EQ(load(parts.build()), nullptr) << c.what;
    }
    // The smallest such file, from a published conversion: one span and
    // twelve rows, two of them swapped.
    EXPECT_EQ(load_utc_bin(test_data_path("timedata/user_utc.bin.rows-out-of-order").c_str()),
              nullptr);
}

TEST_F(UtcBinTest, RefusesMalformedFiles) {
    EXPECT_EQ(load_utc_bin(dir_.filePath("missing.bin").toStdString().c_str()), nullptr);
    EXPECT_EQ(load({}), nullptr);
    EXPECT_EQ(load({'U', 'T', 'C', 'B', 'I', 'N', '0'}), nullptr);
    file_parts wrong_tag;
    wrong_tag.tag = "UTCBIN01";
    EXPECT_EQ(load(wrong_tag.build()), nullptr);

    // Cut anywhere, down to the last byte of deltat_c.
    const auto whole = file_parts().build();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_EQ(load(std::vector<char>(whole.begin(), whole.begin() + static_cast<long>(size))),
                  nullptr)
            << size;
    }
}

// Counts that the file cannot hold are refused before anything of their size
// is reserved.
TEST_F(UtcBinTest, HugeCountsInShortFilesAreRefused) {
    file_parts huge_spans;
    huge_spans.span_count = 4294967295U;
    EXPECT_EQ(load(huge_spans.build()), nullptr);

    file_parts huge_rows;
    huge_rows.row_count = 4294967295U;
    EXPECT_EQ(load(huge_rows.build()), nullptr);

    file_parts one_too_many;
    one_too_many.row_count = 13;
    EXPECT_EQ(load(one_too_many.build()), nullptr);
}

TEST_F(UtcBinTest, SurvivesRandomContent) {
    std::mt19937 random(11);
    const auto base = file_parts().build();
    for (int i = 0; i < 2000; ++i) {
        std::vector<char> bytes = base;
        // Flip a few bytes after the tag, or take random bytes altogether.
        if (i % 4 == 0) {
            bytes.resize(random() % 400);
            for (char& b : bytes) b = static_cast<char>(random());
        } else {
            for (int k = 0; k < 3; ++k)
                bytes[8 + random() % (bytes.size() - 8)] = static_cast<char>(random());
        }
        const auto conv = load(bytes);
        if (conv != nullptr) {
            EXPECT_GE(conv->utc_spans.size(), 1U);
            EXPECT_GE(conv->deltat_table.size(), 12U);
        }
    }
}

}  // namespace
