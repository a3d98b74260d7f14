# R's side of the comparison, one job per process (as ours runs): the data
# are read before the clock starts, except for the read jobs themselves.
# Prints "first S" (elapsed seconds) and, where a job is repeated in the
# same process, "repeat S".
#
#   Rscript jobs.R import   <tsv> <threads>         fread
#   Rscript jobs.R save     <tsv> <rds>             saveRDS(compress = FALSE), then the file synced
#   Rscript jobs.R open     <rds>                   readRDS, in a fresh process
#   Rscript jobs.R export   <tsv> <out> <threads>   fwrite
#   Rscript jobs.R formula                          log(a) * 2 + sqrt(b), 1e6 uniform
#   Rscript jobs.R criteria                         a > 0.5 & b < 0.3, the logical vector
#   Rscript jobs.R summary  <tsv>                   summary() of the seven reals
#   Rscript jobs.R lm       <tsv>                   y on five predictors
#   Rscript jobs.R aov      <tsv>                   y on the factors a and b
#                                                   with their interaction
#   Rscript jobs.R survival <tsv>                   survfit and the log-rank test by group
#   Rscript jobs.R table    <tsv>                   chisq.test(table(a, b)), 10 x 5
#   Rscript jobs.R sort     <tsv>                   the rows sorted by the text key: order()
#                                                   (a sorted copy) and setorder (in place);
#                                                   "first" is the faster
suppressMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
job <- args[1]
elapsed <- function(expr) system.time(expr)[["elapsed"]]
# The median of seven timings of ten passes (user + system: one thread).
short <- function(expr) {
  times <- replicate(7, {
    t <- system.time(for (i in 1:10) eval(expr))
    (t[["user.self"]] + t[["sys.self"]]) / 10
  })
  median(times)
}
first_and_repeat <- function(f) {
  cat("first", elapsed(f()), "\n")
  cat("repeat", elapsed(f()), "\n")
}
if (job == "import") {
  threads <- as.integer(args[3])
  setDTthreads(threads)
  cat("first", elapsed(d <- fread(args[2], sep = "\t", nThread = threads)), "\n")
} else if (job == "save") {
  d <- fread(args[2], sep = "\t")
  # A save is done when its file is on disk: ours syncs the file before it
  # replaces the old one, so R's file is synced too (coreutils' sync of the
  # one file). "unsynced" is saveRDS alone.
  start <- proc.time()[["elapsed"]]
  saveRDS(d, args[3], compress = FALSE)
  written <- proc.time()[["elapsed"]]
  system2("sync", args[3])
  cat("first", proc.time()[["elapsed"]] - start, "\n")
  cat("unsynced", written - start, "\n")
} else if (job == "open") {
  cat("first", elapsed(x <- readRDS(args[2])), "\n")
} else if (job == "export") {
  d <- fread(args[2], sep = "\t")
  cat("first", elapsed(fwrite(d, args[3], sep = "\t", nThread = as.integer(args[4]))), "\n")
} else if (job %in% c("formula", "criteria")) {
  set.seed(60)
  n <- 1e6
  a <- runif(n); b <- runif(n)
  if (job == "formula") cat("first", short(quote(r <- log(a) * 2 + sqrt(b))), "\n")
  else cat("first", short(quote(s <- a > 0.5 & b < 0.3)), "\n")
} else if (job == "summary") {
  d <- fread(args[2], sep = "\t")
  first_and_repeat(function() summary(d[, 1:7]))
} else if (job == "lm") {
  d <- fread(args[2], sep = "\t")
  first_and_repeat(function() lm(y ~ x1 + x2 + x3 + x4 + x5, data = d))
} else if (job == "survival") {
  suppressMessages(library(survival))
  d <- fread(args[2], sep = "\t")
  first_and_repeat(function() {
    f <- survfit(Surv(time, 1 - censored) ~ group, d)
    survdiff(Surv(time, 1 - censored) ~ group, d)
  })
} else if (job == "sort") {
  d <- fread(args[2], sep = "\t")
  by_order <- elapsed(e <- d[order(key)])
  rm(e)
  by_setorder <- elapsed(setorder(d, key))
  cat("first", min(by_order, by_setorder), "\n")
  cat("order", by_order, "\n")
  cat("setorder", by_setorder, "\n")
} else if (job == "aov") {
  d <- fread(args[2], sep = "\t")
  d[, fa := factor(a)]
  d[, fb := factor(b)]
  first_and_repeat(function() summary(aov(y ~ fa * fb, data = d)))
} else if (job == "table") {
  d <- fread(args[2], sep = "\t")
  first_and_repeat(function() chisq.test(table(d$a, d$b)))
}
