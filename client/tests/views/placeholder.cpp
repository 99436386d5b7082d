// view tests arrive with the sign-in endpoints
