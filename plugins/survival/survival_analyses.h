/*
** What the distribution-free analysis and the regression answer alike as
** analyses: the judgement of proposed variables for the roles both take,
** the texts of their statuses and of a variable's use, the data sets
** their results fill, and the walk over their results after a
** calculation. Each analysis keeps only the rules that are its own.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVIVAL_ANALYSES_H
#define NB_PLUGINS_SURVIVAL_SURVIVAL_ANALYSES_H

#include <functional>

#include "analysis.h"
#include "analysis_browser.h"
#include "om.h"

namespace survival {

/* Judges an accepted entry whose role neither analysis shares the rule
   for (the stratum, and any role of no survival meaning), with the
   entry's appearance; answers whether it changed the entry's role. */
typedef std::function<bool(VarUsageEntry& entry, bool nominal)> OwnRoleRule;

/* Message 1001 for a survival analysis. A removal is accepted as offered
   (and given the framework's final checks when `finalCheckOfRemoval`).
   An addition is judged on a copy: one censor variable, nominal; one
   time variable, continuous (the dependent role of other analyses is
   taken as the time); the roles of other analyses survival has no use
   for refused; split-by variables nominal; everything else by `own`. */
OMStatus CheckSurvivalVariables(CheckVariablesMessage& m, bool finalCheckOfRemoval, const OwnRoleRule& own);

/* Message 1055: the survival statuses (500-549), the analysis's own
   (550-599, from 'STR#' `ownList`) and the framework's (400-499). */
OMStatus SurvivalStatusText(StatusTextMessage& m, SInt16 ownList);

/* Message 21: the base class's answer with the analysis's name (item 1
   of 'STR#' `namesList`) added. */
OMStatus DescribeSurvivalVariable(OMMessage* m, SInt16 namesList);

/* A new data set for an analysis's results in `document`, named by item
   `item` of 'STR#' `list`. */
OMStatus NewResultsDataSet(ObjectID document, SInt16 list, SInt16 item, ObjectID* dataSet);

/* A results data set read again with its document: its name in the
   current language, and its window opened. */
void ReopenResultsDataSet(ObjectID dataSet, SInt16 list, SInt16 item);

/* Message 1004: the framework calculates; when it succeeds, `after`
   follows with the analysis's rep. */
OMStatus CalculateThen(OMMessage* m, void (*after)(Handle rep));

/* Each result record of the analysis at least `minSize` bytes long. */
void ForEachResultRecord(Handle rep, Size minSize, const std::function<void(Handle record)>& visit);

/* The display data of each of the analysis's results, until `visit`
   answers true. */
void ForEachResultDisplay(Handle rep, const std::function<bool(Handle displayData)>& visit);

}  // namespace survival

#endif
