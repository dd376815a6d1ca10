/*
 * Turns a list of units and a tree description into nested sub-parsers plus a flat map from keys
 * to handlers. TreeBuilder walks the structure depth first; units it did not place are then added
 * at the root. At run time a group's entry reads the word stored under its dest and calls the
 * child's entry in the same map, so dests and keys must follow the same path of words.
 */
#include "lib/commands/registry.h"

#include <set>

#include "lib/commands/errors.h"

namespace vantel {

namespace {

std::string hyphenate(std::string text) {
    for (char& c : text) {
        if (c == '_') {
            c = '-';
        }
    }
    return text;
}

// Follows the word chosen at a group level down to the entry of the child.
CommandHandler make_dispatcher(const std::string& group_key, const std::string& dest) {
    // Captured by value, since the handler outlives the walk that made it. Group key "alpha-deep"
    // and the word "leaf" give the lookup key "alpha-deep-leaf".
    return [group_key, dest](const CommandMap& map, const ParsedArgs& args) {
        const std::string key = group_key + "-" + args.get_string(dest);
        auto it = map.entries.find(key);
        if (it == map.entries.end()) {
            throw GeneralError("Command " + key + " has no handler");
        }
        it->second(map, args);
    };
}

CommandHandler unit_handler(const CommandUnit& unit) {
    // Copies the function pointer, so the handler does not refer back to the unit.
    return [do_ = unit.do_](const CommandMap&, const ParsedArgs& args) { do_(args); };
}

struct TreeBuilder {
    const std::map<std::string, const CommandUnit*>& units;
    CommandMap& map;
    std::set<std::string>& placed;

    void walk(Subparsers& subparsers, const std::vector<StructureNode>& nodes, const std::string& prefix) {
        for (const StructureNode& node : nodes) {
            const std::string key = hyphenate(prefix + node.word);
            if (node.is_group) {
                ArgumentParser& parser = subparsers.add_parser(node.word);
                // The dest carries the whole path, so nested groups do not overwrite each other's
                // word: prefix "alpha_" and word "deep" give "alpha_deep_command".
                const std::string dest = prefix + node.word + "_command";
                Subparsers& children = parser.add_subparsers("", dest, true);
                walk(children, node.children, prefix + node.word + "_");
                map.entries[key] = make_dispatcher(key, dest);
                continue;
            }
            placed.insert(key);
            auto it = units.find(key);
            if (it == units.end()) {
                // The word still parses and shows in help but gets no map entry, so choosing it
                // ends in a "has no handler" error.
                subparsers.add_parser(node.word, {}, "UNIMPLEMETED");
                continue;
            }
            const CommandUnit& unit = *it->second;
            ArgumentParser& parser = subparsers.add_parser(
                node.word, {}, std::string(unit.help ? *unit.help : unit.description), std::string(unit.description));
            parser.declare_options_later(unit.add_options);
            map.entries[key] = unit_handler(unit);
        }
    }
};

}  // namespace

std::string unit_key(const CommandUnit& unit) {
    std::string_view name = unit.name;
    if (name.substr(0, MODULE_PREFIX.size()) == MODULE_PREFIX) {
        name.remove_prefix(MODULE_PREFIX.size());
    }
    return hyphenate(std::string(name));
}

CommandMap make_command_map_by_structure(Subparsers& root_subparsers, const std::vector<const CommandUnit*>& units,
                                         const std::vector<StructureNode>& structure) {
    std::map<std::string, const CommandUnit*> by_key;
    for (const CommandUnit* unit : units) {
        // Of two units with the same key, the later one in the list wins.
        by_key[unit_key(*unit)] = unit;
    }
    CommandMap map;
    std::set<std::string> placed;
    TreeBuilder{by_key, map, placed}.walk(root_subparsers, structure, "");
    // Units outside the structure are selected by their whole key, after the
    // structured commands and in key order.
    for (const auto& [key, unit] : by_key) {
        if (placed.count(key)) {
            continue;
        }
        ArgumentParser& parser = root_subparsers.add_parser(key, {}, std::string(unit->description));
        parser.declare_options_later(unit->add_options);
        map.entries[key] = unit_handler(*unit);
    }
    return map;
}

}  // namespace vantel
