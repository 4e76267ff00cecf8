window.compat = 1;
