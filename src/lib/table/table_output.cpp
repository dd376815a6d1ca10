/*
 * Turns a table's configuration into command-line options, and the parsed options back into a
 * rendered table. An instance first registers the options on a parser. After parsing, the same or
 * another instance reads them into a TableOptions and passes it with its own configuration to a
 * renderer: render_table for rows already held, render_streamed for rows made on demand. The
 * configuration is the only state, and every method after construction is const, so one instance
 * can dump repeatedly.
 */
#include "lib/table/table_output.h"

#include <unistd.h>

#include "lib/table/human_readable.h"
#include "lib/table/streamed_render.h"

namespace vantel::table {

TableOutput::TableOutput(TableConfig config) : config_(std::move(config)) {
    // Fail on a bad unit now rather than on the first -H run.
    make_human_readable(config_);
}

std::string TableOutput::default_sort_by() const {
    // An absent order and a present but empty one both fall back to cols_order. Both branches are
    // const lvalues of one type, so this binds to the member without a copy.
    const auto& order = config_.default_sort_order && !config_.default_sort_order->empty()
                            ? *config_.default_sort_order
                            : config_.cols_order;
    std::string joined;
    // The comma goes before every name but the first: {"Host", "Disk"} gives "Host,Disk", and an
    // empty order gives "".
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0) {
            joined += ',';
        }
        joined += order[i];
    }
    return joined;
}

namespace {

// Files and pipes get TSV and CSV byte for byte; a terminal shows them, so
// there they are escaped as the pretty table is.
bool is_terminal(const std::ostream& out) {
    // Compares addresses, so only std::cout itself can count as a terminal; a string or file
    // stream is false without asking isatty.
    return &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
}

ArgSettings flag(std::string help) {
    ArgSettings settings;
    settings.action = Action::StoreTrue;
    settings.help = std::move(help);
    return settings;
}

ArgSettings text(std::string help) {
    ArgSettings settings;
    settings.type = Conversion::Text;
    settings.help = std::move(help);
    return settings;
}

ArgSettings text_list(std::string help) {
    ArgSettings settings = text(std::move(help));
    settings.nargs = std::string("*");
    return settings;
}

}  // namespace

void TableOutput::add_options(ArgumentParser& parser) const {
    OptionGroup& group = parser.add_argument_group("Output format control");
    if (!config_.aggregations.empty()) {
        ArgSettings aggregate = text_list("Aggregate values in table");
        for (const auto& aggregation : config_.aggregations) {
            aggregate.choices.push_back(aggregation.name);
        }
        group.add_argument({"--aggregate", "-a"}, aggregate);
    }
    if (has_human_readable()) {
        group.add_argument({"--human-readable", "-H"}, flag("Show human-readable output"));
    }
    ArgSettings sort_by = text("Sort order");
    // Fixed from the registering instance: one built without any column order registers "",
    // whatever columns the dumping instance has.
    sort_by.default_ = Value(default_sort_by());
    group.add_argument({"--sort-by"}, sort_by);
    group.add_argument({"--reverse"}, flag("Reverse sort"));
    ArgSettings format = text("Output format control");
    format.default_ = Value("pretty");
    format.choices = {"pretty", "json", "tsv", "csv"};
    group.add_argument({"--format"}, format);
    group.add_argument({"--no-header"}, flag("Do not output header line"));
    group.add_argument({"--columns"}, text_list("Columns for show"));
    group.add_argument({"--all-columns", "-A"}, flag("Show all columns"));
}

TableOptions TableOutput::options_from(const ParsedArgs& args) const {
    TableOptions options;
    // Same conditions as in add_options, so an option this instance would not register is not
    // looked up.
    if (!config_.aggregations.empty()) {
        options.aggregate = args.get_string_list("aggregate");
    }
    if (has_human_readable()) {
        options.human_readable = args.get_optional_bool("human_readable").value_or(false);
    }
    // The fallback is an empty string, not default_sort_by(); that default arrives only through
    // the registered option.
    options.sort_by = args.get_optional_string("sort_by").value_or("");
    options.reverse = args.get_optional_bool("reverse").value_or(false);
    options.format = args.get_optional_string("format").value_or("pretty");
    options.no_header = args.get_optional_bool("no_header").value_or(false);
    options.columns = args.get_string_list("columns");
    options.all_columns = args.get_optional_bool("all_columns").value_or(false);
    return options;
}

void TableOutput::dump(Rows* rows, const ParsedArgs& args, std::ostream& out) const {
    if (rows == nullptr) {
        return;
    }
    TableOptions options = options_from(args);
    // Depends on the stream, which options_from does not see, so each dump sets it afterwards.
    options.escape_controls = is_terminal(out);
    render_table(*rows, config_, options, out);
}

void TableOutput::dump(const RowSource& source, const ParsedArgs& args, std::ostream& out) const {
    TableOptions options = options_from(args);
    options.escape_controls = is_terminal(out);
    render_streamed(source, config_, options, out);
}

void TableOutput::aggregate_table(Rows& rows, const std::vector<std::string>& columns, const CombineFn& combine) const {
    // The qualification is needed: the member's own name hides the namespace function.
    table::aggregate_table(rows, columns, combine, config_.aggr_drop);
}

}  // namespace vantel::table
