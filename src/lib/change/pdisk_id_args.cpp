/*
 * Reads PDisk ids from command-line arguments. parse_pdisk_id_args cuts each argument at white
 * space, parse_piece strips brackets and splits at the colon, and parse_decimal converts the two
 * halves; one bad piece throws and drops the ids read so far.
 */
#include "lib/change/pdisk_id_args.h"

#include <charconv>
#include <set>
#include <sstream>

#include "lib/commands/errors.h"

namespace vantel {

namespace {

std::int64_t parse_decimal(const std::string& text, const std::string& piece) {
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Refuses an empty half as in "[1:]", a number beyond 64 bits, and left-over characters such
    // as the "x10" of "0x10".
    if (begin == end || ec != std::errc() || ptr != end) {
        throw GeneralError("Invalid pdisk id " + piece + ": expected [NodeId:PDiskId]");
    }
    return value;
}

PDiskIdArg parse_piece(const std::string& piece) {
    // Brackets are trimmed at both ends without checking that they pair up, so "[[3:7]]" and
    // "1:1001" both pass. A piece of nothing but brackets becomes the empty text, which the colon
    // test refuses.
    const auto first = piece.find_first_not_of("[]");
    const auto last = piece.find_last_not_of("[]");
    const std::string inner = first == std::string::npos ? "" : piece.substr(first, last - first + 1);
    const auto colon = inner.find(':');
    if (colon == std::string::npos || inner.find(':', colon + 1) != std::string::npos) {
        throw GeneralError("Invalid pdisk id " + piece + ": expected [NodeId:PDiskId]");
    }
    return {parse_decimal(inner.substr(0, colon), piece), parse_decimal(inner.substr(colon + 1), piece)};
}

}  // namespace

std::vector<PDiskIdArg> parse_pdisk_id_args(const std::vector<std::string>& args) {
    std::vector<PDiskIdArg> ids;
    std::set<PDiskIdArg> seen;
    for (const std::string& arg : args) {
        std::istringstream words(arg);
        std::string piece;
        while (words >> piece) {
            const PDiskIdArg id = parse_piece(piece);
            // The set finds repeats while the vector keeps the order. Numbers are compared, not
            // texts, so "[1:5]" and "[01:5]" count as one id.
            if (seen.insert(id).second) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

}  // namespace vantel
