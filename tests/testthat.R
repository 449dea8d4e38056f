library(testthat)
library(tandrel)
test_check("tandrel")
