# R's side of the comparison: fread with the given threads, then the data
# saved uncompressed and read back. Prints "import s", "save s", "open s"
# (elapsed seconds). Usage: Rscript peer.R <tsv> <rds> <threads>
suppressMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
threads <- as.integer(args[3])
setDTthreads(threads)
t <- system.time(d <- fread(args[1], sep = "\t", nThread = threads))[["elapsed"]]
cat("import", t, "\n")
t <- system.time(saveRDS(d, args[2], compress = FALSE))[["elapsed"]]
cat("save", t, "\n")
rm(d)
invisible(gc())
t <- system.time(x <- readRDS(args[2]))[["elapsed"]]
cat("open", t, "\n")
