/*
 * Copies the global settings, sequences, programs and torque unit into one value and back,
 * refusing both ways unless exactly 64 program records exist.
 */
#include "files/QtuRecords.h"

#include "programs/Progs.h"

#include <stdexcept>

namespace {

void requirePrograms()
{
    if (progs_Programs.size() != std::size_t(files_PROGRAMS_NUM))
        throw std::logic_error("the program records are not initialised");
}

} // namespace

files_Records files_snapshot()
{
    requirePrograms();
    files_Records r;
    r.settings = opts_Options.arrayValue;
    r.sequences = seqs_Sequences;
    for (std::size_t p = 0; p < r.programs.size(); ++p) {
        const auto &values = progs_Programs[p].valuesArray;
        // Bounded by both sizes: a shorter record fills only the first slots, and surplus values
        // are left out.
        for (std::size_t i = 0; i < r.programs[p].size() && i < values.size(); ++i)
            r.programs[p][i] = values[i];
    }
    r.torqueUnit = progs_TorqueLimitInd.load();
    return r;
}

void files_commit(const files_Records &records)
{
    // Checked before the first assignment, so a throw here leaves every record unchanged.
    requirePrograms();
    opts_Options.arrayValue = records.settings;
    seqs_Sequences = records.sequences;
    for (std::size_t p = 0; p < records.programs.size(); ++p) {
        auto &values = progs_Programs[p].valuesArray;
        // Also resets the length to PROGSDICT_PARAMS_NUM, whatever the record held before.
        values.assign(records.programs[p].begin(), records.programs[p].end());
    }
    progs_TorqueLimitInd = records.torqueUnit;
}
