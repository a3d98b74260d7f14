# R's side of the comparison, one job per process (as ours runs): the data
# are read before the clock starts, except for the read jobs themselves.
# Prints "first S", the job's elapsed seconds (Sys.time, microseconds).
# data.table's threads are $NB_COMPARE_THREADS (1 when unset), the same as
# ours; the script is run pinned to the same cores as ours.
#
#   Rscript jobs.R import   <tsv>                   fread
#   Rscript jobs.R save     <tsv> <rds>             saveRDS(compress = FALSE), then the file synced
#   Rscript jobs.R open     <rds>                   readRDS, in a fresh process
#   Rscript jobs.R export   <tsv> <out>             fwrite
#   Rscript jobs.R formula  <tsv>                   log(a) * 2 + sqrt(b) into a new column of the
#                                                   table (`:=`), as ours makes a new column
#   Rscript jobs.R criteria <tsv>                   a > 0.5 & b < 0.3, the logical vector, on them
#   Rscript jobs.R summary  <tsv>                   count, mean, minimum, maximum, median and
#                                                   interquartile range of the seven reals (one
#                                                   quantile() call a column for the three
#                                                   order statistics), as ours asks them
#   Rscript jobs.R lm       <tsv>                   summary(lm()) of y on five predictors
#   Rscript jobs.R aov      <tsv>                   summary(aov()) of y on the factors a and b
#                                                   with their interaction
#   Rscript jobs.R survival <tsv>                   survfit and the log-rank test by group
#   Rscript jobs.R table    <tsv>                   chisq.test(table(a, b)), 10 x 5
#   Rscript jobs.R sort     <tsv> <column>          the rows sorted in place by the column:
#                                                   setorderv, data.table's fastest sort (every
#                                                   column moved, as ours moves them)
suppressMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
job <- args[1]
threads <- as.integer(Sys.getenv("NB_COMPARE_THREADS", "1"))
setDTthreads(threads)
elapsed <- function(expr) {
  start <- Sys.time()
  force(expr)
  as.numeric(Sys.time() - start, units = "secs")
}
read <- function(file) fread(file, sep = "\t", nThread = threads)
if (job == "import") {
  cat("first", elapsed(d <- read(args[2])), "\n")
} else if (job == "save") {
  d <- read(args[2])
  # A save is done when its file is on disk: ours syncs the file before it
  # replaces the old one, so R's file is synced too (coreutils' sync of the
  # one file). "unsynced" is saveRDS alone.
  start <- Sys.time()
  saveRDS(d, args[3], compress = FALSE)
  written <- Sys.time()
  system2("sync", args[3])
  cat("first", as.numeric(Sys.time() - start, units = "secs"), "\n")
  cat("unsynced", as.numeric(written - start, units = "secs"), "\n")
} else if (job == "open") {
  cat("first", elapsed(x <- readRDS(args[2])), "\n")
} else if (job == "export") {
  d <- read(args[2])
  cat("first", elapsed(fwrite(d, args[3], sep = "\t", nThread = threads)), "\n")
} else if (job == "formula") {
  d <- read(args[2])
  cat("first", elapsed(d[, r := log(a) * 2 + sqrt(b)]), "\n")
} else if (job == "criteria") {
  d <- read(args[2])
  a <- d$a
  b <- d$b
  cat("first", elapsed(s <- a > 0.5 & b < 0.3), "\n")
} else if (job == "summary") {
  d <- read(args[2])
  asked <- function(x) {
    q <- quantile(x, c(0.25, 0.5, 0.75), na.rm = TRUE, names = FALSE)
    c(sum(!is.na(x)), mean(x, na.rm = TRUE), range(x, na.rm = TRUE), q[2], q[3] - q[1])
  }
  cat("first", elapsed(s <- lapply(d[, 1:7], asked)), "\n")
} else if (job == "lm") {
  d <- read(args[2])
  cat("first", elapsed(s <- summary(lm(y ~ x1 + x2 + x3 + x4 + x5, data = d))), "\n")
} else if (job == "survival") {
  suppressMessages(library(survival))
  d <- read(args[2])
  cat("first", elapsed({
    f <- survfit(Surv(time, 1 - censored) ~ group, d)
    t <- survdiff(Surv(time, 1 - censored) ~ group, d)
  }), "\n")
} else if (job == "sort") {
  d <- read(args[2])
  cat("first", elapsed(setorderv(d, args[3])), "\n")
} else if (job == "aov") {
  d <- read(args[2])
  d[, fa := factor(a)]
  d[, fb := factor(b)]
  cat("first", elapsed(s <- summary(aov(y ~ fa * fb, data = d))), "\n")
} else if (job == "table") {
  d <- read(args[2])
  cat("first", elapsed(s <- chisq.test(table(d$a, d$b))), "\n")
}
