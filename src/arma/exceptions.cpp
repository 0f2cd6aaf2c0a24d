#include "arma/exceptions.hpp"
