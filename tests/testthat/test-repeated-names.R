# Names given twice in a data list or a list of initial values. rstan's list
# reader takes an item's dimensions from the first copy of the name whose
# kind (int or real) matches, and its values from the first copy of any kind.
# Values that are not exactly as many as the dimensions hold must be refused
# before one of them is read: reading past them kills R, so the calls run in
# a fresh process. So must reals that an int item would read truncated.

count_error <- function(stage, name, declared, found, line, from, to) {
  located(sprintf(paste0("mismatch in number of values declared and found in context; ",
                         "processing stage=%s; variable name=%s; values declared=%d; ",
                         "values found=%d"), stage, name, declared, found), line, from, to)
}

# `d` with `name` given first as `value`, then as it stands.
given_twice <- function(d, name, value) c(setNames(list(value), name), d)

re_pars <- list(mu1 = 0.1, mu_gap = array(0.5, 1), tau = array(c(1, 1)),
                theta = array(c(0.5, 0.5)))
sel_pars <- c(re_pars, list(omega_raw = array(c(0.2, 0.3, 0.5))))
flex_init <- c(re_pars, list(omega_raw = rbind(c(0.2, 0.3, 0.5), c(0.1, 0.1, 0.8))))

# The fit objects of the calls below, in the fresh process.
fits_setup <- c(
  sprintf("re <- new_fit('random_effects_mix', %s)", paste(deparse(re_data()), collapse = "")),
  sprintf("sel <- new_fit('selection_mix', %s)", paste(deparse(sel_data()), collapse = "")),
  sprintf("flex <- new_fit('selection_flexpb', %s)", paste(deparse(flex_data()), collapse = "")))

non_int_error <- function(name, line, from, to) {
  located(sprintf(paste0("int variable contained non-int values; processing stage=data ",
                         "initialization; variable name=%s; base type=int"), name),
          line, from, to)
}

# Each case: a call, and the message it must end in.
data_case <- function(model, data, name, declared, found, at) {
  list(bquote(new_fit(.(model), .(data))),
       do.call(count_error, c(list("data initialization", name, declared, found), at)))
}
non_int_case <- function(model, data, name, at) {
  list(bquote(new_fit(.(model), .(data))), do.call(non_int_error, c(list(name), at)))
}
init_case <- function(fit, pars, name, declared, found, at) {
  list(bquote(.(as.name(fit))$unconstrain_pars(.(pars))),
       do.call(count_error, c(list("parameter initialization", name, declared, found), at)))
}

unreadable_cases <- list(
  # A first copy of a kind the reader leaves out of the dimensions: complex or raw.
  re_y_none = data_case("random_effects_mix", given_twice(re_data(), "y", complex(0)),
                        "y", 5L, 0L, list(3, 2, 14)),
  re_y_more = data_case("random_effects_mix", given_twice(re_data(), "y", complex(7)),
                        "y", 5L, 7L, list(3, 2, 14)),
  re_K_none = data_case("random_effects_mix", given_twice(re_data(), "K", complex(0)),
                        "K", 1L, 0L, list(2, 2, 17)),
  re_mu_sd_raw = data_case("random_effects_mix", given_twice(re_data(), "mu_sd", raw(0)),
                           "mu_sd", 1L, 0L, list(8, 2, 22)),
  sel_crit_v_more = data_case("selection_mix", given_twice(sel_data(), "crit_v", complex(3)),
                              "crit_v", 2L, 3L, list(7, 2, 28)),
  sel_I_none = data_case("selection_mix", given_twice(sel_data(), "I", complex(0)),
                         "I", 6L, 0L, list(8, 2, 26)),
  flex_sel_free_none = data_case("selection_flexpb", given_twice(flex_data(), "sel_free", raw(0)),
                                 "sel_free", 2L, 0L, list(21, 2, 42)),
  # An int scalar before a real item: its dimensions come from the real copy.
  re_y_int = data_case("random_effects_mix", given_twice(re_data(), "y", 1L),
                       "y", 5L, 1L, list(3, 2, 14)),
  sel_crit_v_int = data_case("selection_mix", given_twice(sel_data(), "crit_v", 1L),
                             "crit_v", 2L, 1L, list(7, 2, 28)),
  # A real copy before an int item: a fraction, NA or a value beyond int.
  re_K_fraction = non_int_case("random_effects_mix", given_twice(re_data(), "K", 5.5),
                               "K", list(2, 2, 17)),
  sel_I_na = non_int_case("selection_mix", given_twice(sel_data(), "I", array(c(1, 2, NA, 1, 2, 3))),
                          "I", list(8, 2, 26)),
  flex_sel_free_huge = non_int_case("selection_flexpb",
                                    given_twice(flex_data(), "sel_free", array(c(1, 3e9))),
                                    "sel_free", list(21, 2, 42)),
  re_mu1_complex = init_case("re", given_twice(re_pars, "mu1", complex(0)),
                             "mu1", 1L, 0L, list(17, 2, 11)),
  re_mu1_raw = init_case("re", given_twice(re_pars, "mu1", raw(0)),
                         "mu1", 1L, 0L, list(17, 2, 11)),
  re_tau_int = init_case("re", given_twice(re_pars, "tau", 1L), "tau", 2L, 1L, list(19, 2, 25)),
  sel_omega_int = init_case("sel", given_twice(sel_pars, "omega_raw", 1L),
                            "omega_raw", 3L, 1L, list(24, 2, 30)),
  flex_omega_int = init_case("flex", given_twice(flex_init, "omega_raw", 1L),
                             "omega_raw", 6L, 1L, list(27, 2, 39)))

test_that("values a name given twice cannot be read as end in an R error at its declaration", {
  res <- errors_in_fresh_r(lapply(unreadable_cases, `[[`, 1), fits_setup, timeout = 120)
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  messages <- messages_of(res$output)
  expect_named(messages, names(unreadable_cases))
  for (name in names(unreadable_cases)) {
    expect_identical(messages[[name]], unreadable_cases[[name]][[2]], label = name)
  }
})

test_that("initial values given twice end sampling and optimisation in an R error", {
  init <- given_twice(re_pars, "mu1", complex(0))
  calls <- lapply(c(sampling = "sampling", optim = "optim"), function(method) {
    bquote(fit$call_sampler(list(method = .(method), init = .(init), seed = 1L,
                                 refresh = 0L)))
  })
  res <- call_errors_in_fresh_r("random_effects_mix", re_data(), calls, timeout = 60)
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  expect_named(res$messages, names(calls))
  expect_false(any(res$messages == "no error"))
  reason <- count_error("parameter initialization", "mu1", 1L, 0L, 17, 2, 11)
  expect_true(any(grepl(reason, res$output, fixed = TRUE)),
              label = paste(res$output, collapse = "\n"))
})

test_that("a name given twice whose first copy has as many values is read from that copy", {
  d <- re_data()
  u <- c(0.2, -0.5, -1, -0.3, 0.4)
  reversed <- re_data(y = array(rev(d$y)))
  twice <- new_fit("random_effects_mix", given_twice(d, "y", reversed$y))
  expect_identical(twice$log_prob(u, TRUE, FALSE),
                   new_fit("random_effects_mix", reversed)$log_prob(u, TRUE, FALSE))
  # Whole reals before an int item are read as its ints.
  expect_identical(new_fit("random_effects_mix", given_twice(d, "K", 5))$log_prob(u, TRUE, FALSE),
                   new_fit("random_effects_mix", d)$log_prob(u, TRUE, FALSE))
  # An int copy of a real item is read as its reals.
  twice <- new_fit("random_effects_mix", given_twice(d, "mu_sd", 2L))
  expect_identical(twice$log_prob(u, TRUE, FALSE),
                   new_fit("random_effects_mix", re_data(mu_sd = 2))$log_prob(u, TRUE, FALSE))
  fit <- new_fit("random_effects_mix", d)
  expect_identical(fit$unconstrain_pars(given_twice(re_pars, "tau", array(c(2L, 3L)))),
                   fit$unconstrain_pars(modifyList(re_pars, list(tau = array(c(2, 3))))))
})
