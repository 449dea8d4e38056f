# Counts derived from the data sizes are exact; one beyond the int sizes of
# Stan and rstan ends the constructor at once, with its exact value and the
# sizes it comes from, before anything is sized from it.

# Data of `model` with K studies, the per-study items repeated to length K.
data_of_size <- function(model, K, M) {
  d <- switch(model, random_effects_mix = re_data(K = 3L), selection_mix = sel_data(K = 3L),
              selection_flexpb = flex_data(K = 3L))
  per_study <- intersect(c("y", "v", "I", "grp"), names(d))
  d[per_study] <- lapply(d[per_study], function(x) array(rep_len(x, K), dim = K))
  modifyList(d, list(K = K, M = M))
}

int_max <- .Machine$integer.max
# Exact counts, in doubles: 3M - 1 unconstrained parameters plus n_step per
# set of selection weights (sel_data has n_step = 2; flex_data also G = 2).
# The output counts for K = M = 46341 add the three blocks of each model,
# K M = 2147488281 membership probabilities among them.
size_cases <- list(
  random_effects_mix = list(
    sizes = "K = %d, M = %d", extra_params = 0,
    outputs = "2147812668"),
  selection_mix = list(
    sizes = "K = %d, M = %d, n_step = 2", extra_params = 2,
    outputs = "2147905359"),
  selection_flexpb = list(
    sizes = "K = %d, M = %d, G = 2, n_step = 2", extra_params = 4,
    outputs = "2147905365"))

test_that("too many unconstrained parameters end the constructor in an R error", {
  for (model in names(size_cases)) {
    case <- size_cases[[model]]
    for (M in c(int_max, 800000000L, 715827883L)) {
      count <- format(3 * M - 1 + case$extra_params, scientific = FALSE)
      e <- condition_of(new_fit(model, data_of_size(model, 3L, M)))
      expect_s3_class(e, "std::length_error")
      expect_identical(conditionMessage(e), sprintf(
        "model_%s_namespace::model_%s: the number of unconstrained parameters is %s (%s), but must be less than or equal to 2147483647",
        model, model, count, sprintf(case$sizes, 3L, M)), label = paste(model, M))
    }
  }
})

test_that("too many output values end the constructor in an R error", {
  for (model in names(size_cases)) {
    e <- condition_of(new_fit(model, data_of_size(model, 46341L, 46341L)))
    expect_s3_class(e, "std::length_error")
    expect_identical(conditionMessage(e), sprintf(
      "model_%s_namespace::model_%s: the number of output values is %s (%s), but must be less than or equal to 2147483647",
      model, model, size_cases[[model]]$outputs,
      sprintf(size_cases[[model]]$sizes, 46341L, 46341L)), label = model)
  }
})

test_that("sizes whose counts fit build fit objects as before", {
  for (model in names(size_cases)) {
    fit <- new_fit(model, data_of_size(model, 300L, 2L))
    expect_length(fit$constrained_param_names(TRUE, TRUE), length(fit$param_fnames_oi()) - 1)
  }
})
