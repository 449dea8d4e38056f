# The random-effects module as R sees it: its class, constructor and methods.

re_method_arity <- c(
  call_sampler = 1L, param_names = 0L, param_names_oi = 0L, param_fnames_oi = 0L,
  param_dims = 0L, param_dims_oi = 0L, update_param_oi = 1L, param_oi_tidx = 1L,
  grad_log_prob = 2L, log_prob = 3L, unconstrain_pars = 1L, constrain_pars = 1L,
  num_pars_unconstrained = 0L, unconstrained_param_names = 2L,
  constrained_param_names = 2L, standalone_gqs = 2L)

# Every boot of the module registers the constructor and each method once
# more, so the counts of overloads depend on how often the module was opened
# before; their arguments must not.
constructor_arities <- function(cls) vapply(cls@constructors, function(ctor) ctor$nargs, 0L)

test_that("the module exposes the fit class with its constructor and the 16 methods", {
  mod <- Rcpp::Module("stan_fit4random_effects_mix_mod", PACKAGE = "tandrel")
  cls <- mod$rstantools_model_random_effects_mix
  expect_s4_class(cls, "C++Class")
  expect_true(all(constructor_arities(cls) == 3L))
  expect_setequal(names(cls@methods), names(re_method_arity))
  for (name in names(re_method_arity)) {
    method <- cls@methods[[name]]
    expect_identical(unique(method$nargs), re_method_arity[[name]], label = name)
    expect_identical(unique(method$const), grepl("^param_(names|dims|fnames)", name),
                     label = name)
  }
  expect_length(cls@fields, 0)
})

test_that("calls with the wrong number of arguments fail in Rcpp's dispatch", {
  cls <- fit_class("random_effects_mix")
  stub <- function() NULL
  for (args in list(list(re_data(), 1L), list(re_data(), 1L, stub, 2L))) {
    e <- condition_of(do.call(methods::new, c(list(cls), args)))
    expect_s3_class(e, "std::range_error")
    expect_identical(conditionMessage(e), "no valid constructor available for the argument list")
  }

  fit <- new_fit("random_effects_mix", re_data())
  u <- rep(0.1, 5)
  for (args in list(list(), list(u), list(u, TRUE), list(u, TRUE, FALSE, 1))) {
    e <- condition_of(do.call(fit$log_prob, args))
    expect_s3_class(e, "std::range_error")
    expect_identical(conditionMessage(e), "could not find valid method")
  }
  e <- condition_of(call_method_raw(fit, "num_pars_unconstrained", 1))
  expect_s3_class(e, "std::range_error")
  expect_identical(conditionMessage(e), "could not find valid method")

  # The same routes with the right counts work, and the failures left the
  # object intact.
  expect_identical(call_method_raw(fit, "num_pars_unconstrained"), 5L)
  expect_true(is.finite(fit$log_prob(u, TRUE, FALSE)))
})

test_that("opening the module again gives classes that still work", {
  first <- fit_class("random_effects_mix")
  second <- fit_class("random_effects_mix")
  expect_setequal(names(second@methods), names(re_method_arity))
  expect_true(all(constructor_arities(second) == 3L))
  expect_length(second@constructors, length(first@constructors) + 1)
  u <- c(0.2, -0.5, -1, -0.3, 0.4)
  fits <- list(methods::new(first, re_data(), 1L, function() NULL),
               methods::new(second, re_data(), 1L, function() NULL),
               new_fit("random_effects_mix", re_data()))
  values <- vapply(fits, function(fit) fit$log_prob(u, TRUE, FALSE), numeric(1))
  expect_true(all(is.finite(values)))
  expect_identical(values[2], values[1])
  expect_identical(values[3], values[1])
  expect_identical(fits[[2]]$param_names(), fits[[1]]$param_names())
})
