/*
 * Defines the test page's dialog ID as a macro, which resource scripts can read too.
 */
#pragma once
#define IDD_TEST_PAGE 100
