#pragma once
// orvalis-sweep's command line: options, and the plan or the sweep folder
// they ask for.

#include "sweep/sweep_plan.h"

#include <QCommandLineParser>
#include <QString>

#include <vector>

enum class SweepAction { Run, DryRun, Resume, RerunFailed, CollectOnly };

struct SweepCommand {
    SweepAction action = SweepAction::Run;
    sweep::SweepPlan plan;                ///< Run, DryRun
    QString folder;                       ///< Resume, RerunFailed, CollectOnly
    std::vector<sweep::Quantity> collect; ///< CollectOnly: instead of the plan's
    QString error;                        ///< a usage error, or empty
};

extern const char *const SweepDescription;

void addSweepOptions(QCommandLineParser &parser);
SweepCommand readSweepCommand(const QCommandLineParser &parser);
