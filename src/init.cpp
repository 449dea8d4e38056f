// The library's entry point: registers the module boot routines, and nothing else.
#include <Rcpp.h>
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

extern "C" {
// Declared with C linkage so that their unmangled names match the strings registered in the table.
SEXP _rcpp_module_boot_stan_fit4random_effects_mix_mod();
SEXP _rcpp_module_boot_stan_fit4selection_flexpb_mod();
SEXP _rcpp_module_boot_stan_fit4selection_mix_mod();

// Each routine takes no arguments, and the all-NULL entry ends the table, as R_registerRoutines
// requires.
static const R_CallMethodDef boot_routine_table[] = {
    {"_rcpp_module_boot_stan_fit4random_effects_mix_mod",
     (DL_FUNC)&_rcpp_module_boot_stan_fit4random_effects_mix_mod, 0},
    {"_rcpp_module_boot_stan_fit4selection_flexpb_mod",
     (DL_FUNC)&_rcpp_module_boot_stan_fit4selection_flexpb_mod, 0},
    {"_rcpp_module_boot_stan_fit4selection_mix_mod",
     (DL_FUNC)&_rcpp_module_boot_stan_fit4selection_mix_mod, 0},
    {NULL, NULL, 0}};

void R_init_tandrel(DllInfo* dll) {
  R_registerRoutines(dll, NULL, boot_routine_table, NULL, NULL);
  // With dynamic lookup off, .Call reaches only the routines registered above.
  R_useDynamicSymbols(dll, FALSE);
}
}
