/*
 * Tests the option parser and the token lookup, mostly as tables of input and expected result. The
 * parser tests need no files. The token tests depend on HOME and PELK_TOKEN, which belong to the
 * whole process, so their fixture points HOME at a temporary directory and clears the variable
 * before the test, and puts saved values back afterwards.
 */
#include "sim/capture_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sim {
namespace {

// Adds the output that the parser insists on, so that a row lists just the words it is about.
std::vector<std::string> with_output(std::vector<std::string> words) {
    words.insert(words.end(), {"--output", "copy.json"});
    return words;
}

// Checks how protocol and port defaults reach each endpoint, depending on the order of the
// endpoints and not on where --mon-port stands.
TEST(CaptureOptions, EndpointsTakeTheDefaultsOfTheirMoment) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> endpoints;  // protocol://host:port
        std::string mon_protocol;
    };
    // In the last row a keeps its own 9000, while b takes 9999 from --mon-port; that row also
    // covers the "--endpoint=VALUE" form. The first two rows differ in which endpoint comes first,
    // and so in the resulting monitoring protocol.
    const std::vector<Case> cases = {
        {{"-e", "https://a", "-e", "b"}, {"https://a:8765", "https://b:8765"}, "https"},
        {{"-e", "a", "-e", "https://b"}, {"http://a:8765", "https://b:8765"}, "http"},
        {{"--mon-protocol", "https", "-e", "a"}, {"https://a:8765"}, "https"},
        {{"--endpoint=a:9000", "--mon-port", "9999", "-e", "b"}, {"http://a:9000", "http://b:9999"}, "http"},
    };
    for (const auto& c : cases) {
        const CaptureOptions options = parse_capture_options(with_output(c.words));
        std::vector<std::string> endpoints;
        for (const auto& e : options.endpoints) endpoints.push_back(e.protocol + "://" + e.host + ":" + std::to_string(e.port));
        EXPECT_EQ(endpoints, c.endpoints) << c.words.front();
        EXPECT_EQ(options.mon_protocol, c.mon_protocol);
    }
}

TEST(CaptureOptions, FlagsAndValues) {
    const CaptureOptions options = parse_capture_options(
        {"-e", "a", "--grpc-port", "2200", "--http", "--insecure", "--ca-file", "ca.pem", "--http-timeout", "9",
         "--token-file", "t", "--output", "x.json", "--force", "--with-vdisk-pages", "-q"});
    EXPECT_EQ(options.grpc_port, 2200);
    EXPECT_TRUE(options.http && options.insecure && options.force && options.with_vdisk_pages && options.quiet);
    EXPECT_EQ(options.ca_file, "ca.pem");
    EXPECT_EQ(options.http_timeout_s, 9);
    EXPECT_EQ(options.token_file, "t");
    EXPECT_EQ(options.output, "x.json");
}

// The exact text is compared because run_capture prints it to the user. Each row has one mistake,
// so the order of the checks does not matter.
TEST(CaptureOptions, MistakesAreRefusedWithTheirReason) {
    struct Case {
        std::vector<std::string> words;
        std::string reason;
    };
    // Rows that concern --output itself are written without with_output. Port 70000 is refused by
    // the endpoint's own range check, which quotes the endpoint, and port 0 by the general one.
    const std::vector<Case> cases = {
        {{"--output", "x"}, "capture needs at least one --endpoint"},
        {{"-e", "a"}, "capture needs --output FILE"},
        {with_output({"-e", "a:port"}), "--endpoint: not a number: 'port'"},
        {with_output({"-e", "ftp://a"}), "--endpoint: protocol must be http or https: 'ftp://a'"},
        {with_output({"-e", "a:70000"}), "--endpoint: port out of range in 'a:70000'"},
        {with_output({"-e", "a", "--mon-protocol", "ftp"}), "--mon-protocol must be http or https"},
        {with_output({"-e", "a", "--grpc-port", "0"}), "port out of range"},
        {with_output({"-e", "a", "--token"}), "unknown argument '--token'"},
        {{"-e", "a", "--output"}, "--output needs a value"},
    };
    for (const auto& c : cases) {
        try {
            parse_capture_options(c.words);
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
        }
    }
}

// Gives each test an empty home directory, so that a token of the user running the tests cannot
// change the result.
class AccessTokenSources : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart.
        dir = std::filesystem::temp_directory_path() / ("capture-token-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / ".pelk");
        // Copied into strings, since the pointer from getenv may not survive the setenv below. An
        // absent value stays distinct from an empty one.
        if (const char* home = std::getenv("HOME")) saved_home = home;
        if (const char* token = std::getenv("PELK_TOKEN")) saved_token = token;
        ::setenv("HOME", dir.c_str(), 1);
        ::unsetenv("PELK_TOKEN");
    }
    void TearDown() override {
        if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
        if (saved_token) ::setenv("PELK_TOKEN", saved_token->c_str(), 1);
        else ::unsetenv("PELK_TOKEN");
        std::filesystem::remove_all(dir);
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before anyone reads it.
    void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::filesystem::path dir;
    std::optional<std::string> saved_home, saved_token;
};

TEST_F(AccessTokenSources, FirstSourceWinsAndTwoWordsGiveTheType) {
    struct Case {
        const char* name;
        std::optional<std::string> file_text;   // --token-file
        std::optional<std::string> env;         // PELK_TOKEN
        std::optional<std::string> home_text;   // ~/.pelk/token
        std::optional<std::pair<std::string, std::string>> expected;  // type, token
    };
    // In the first row the blank before "\r" is a second space, so "Bearer" is not taken as the
    // type. In the "home file" row the first line is empty, and that empty line is the token; the
    // lookup does not go on to the second line.
    const std::vector<Case> cases = {
        {"file, first line, trailing blank kept", "Bearer abc \r\nsecond\n", "env", "home", {{"OAuth", "Bearer abc "}}},
        {"file with two words", "Bearer abc\r\n", "env", "home", {{"Bearer", "abc"}}},
        {"environment trimmed", std::nullopt, "  xyz  ", "home", {{"OAuth", "xyz"}}},
        {"empty environment hides the home file", std::nullopt, "", "home", {{"OAuth", ""}}},
        {"home file", std::nullopt, std::nullopt, "\nhome-token\r\n", {{"OAuth", ""}}},
        {"home file, one line", std::nullopt, std::nullopt, "a  b\n", {{"OAuth", "a  b"}}},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The directory is shared by the rows, so the file of the row before has to go.
        std::filesystem::remove(dir / ".pelk" / "token");
        if (c.home_text) write(dir / ".pelk" / "token", *c.home_text);
        if (c.env) ::setenv("PELK_TOKEN", c.env->c_str(), 1);
        else ::unsetenv("PELK_TOKEN");
        // Stays absent for a row without file text, so a token-file left by an earlier row is not
        // used.
        std::optional<std::string> file;
        if (c.file_text) {
            file = (dir / "token-file").string();
            write(*file, *c.file_text);
        }
        const auto token = resolve_access_token(file);
        // Has to stop the test on a mismatch, because the expected pair is dereferenced below.
        ASSERT_EQ(token.has_value(), c.expected.has_value()) << c.name;
        if (token) {
            EXPECT_EQ(token->type, c.expected->first) << c.name;
            EXPECT_EQ(token->token, c.expected->second) << c.name;
        }
    }
    // A named file that is missing is an error, not a reason to try the next source.
    EXPECT_THROW(resolve_access_token((dir / "no-such-file").string()), std::invalid_argument);
}

}  // namespace
}  // namespace sim
