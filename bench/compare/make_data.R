# The comparison's data: 1,000,000 rows x 10 columns, tab-separated, with a
# names line. Usage: Rscript make_data.R <file>
suppressMessages(library(data.table))
file <- commandArgs(trailingOnly = TRUE)[1]
set.seed(20261215)
n <- 1000000L
d <- data.table(
  id = 1000000000L + seq_len(n),
  a = runif(n),
  b = rnorm(n),
  c = rexp(n) * 1000,
  d = runif(n, -1e6, 1e6),
  e = rnorm(n, 5000, 1000),
  f = rlnorm(n),
  g = runif(n) * 1e-3,
  n = sample.int(1000000L, n, replace = TRUE) - 1L,
  grp = sample(paste("region", c("north-east", "north-west", "south-east", "south-west", "centre")), n, replace = TRUE)
)
fwrite(d, file, sep = "\t", nThread = 1)
