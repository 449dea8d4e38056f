#!/usr/bin/env bash
# Installs whatever is missing to build and test the package: system tools from Debian,
# R packages from CRAN into R's site library. Quick when everything is present.
set -euo pipefail

need_apt=()
command -v ccache >/dev/null || need_apt+=(ccache)
command -v cmake >/dev/null || need_apt+=(cmake)
[ -f /usr/include/gtest/gtest.h ] || need_apt+=(libgtest-dev)
if [ ${#need_apt[@]} -gt 0 ]; then
  sudo_=""; [ "$(id -u)" -eq 0 ] || sudo_="sudo"
  $sudo_ apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq "${need_apt[@]}"
fi

# Not --vanilla: the site profile may name the repository R is configured with.
Rscript - <<'RS'
cran <- unname(getOption("repos")["CRAN"])
if (length(cran) != 1L || is.na(cran) || cran %in% c("", "@CRAN@")) {
  chooseCRANmirror(graphics = FALSE, ind = 1)  # R's own default mirror, no prompt
}
lib <- .libPaths()[1]
pkgs <- c("Rcpp", "RcppEigen", "BH", "RcppParallel", "StanHeaders", "rstan", "testthat",
          "metadat")
missing <- pkgs[!vapply(pkgs, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  message("installing: ", paste(missing, collapse = ", "))
  Sys.setenv(MAKEFLAGS = paste0("-j", max(1L, parallel::detectCores())))
  install.packages(missing, lib = lib, Ncpus = max(1L, parallel::detectCores()))
}
RS
# Checked in a fresh process: a session that has just installed packages can
# fail to load them.
Rscript --vanilla -e 'pkgs <- c("Rcpp", "RcppEigen", "BH", "RcppParallel", "StanHeaders", "rstan", "testthat", "metadat")
  bad <- pkgs[!vapply(pkgs, requireNamespace, logical(1), quietly = TRUE)]
  if (length(bad)) stop("could not install: ", paste(bad, collapse = ", "))'
