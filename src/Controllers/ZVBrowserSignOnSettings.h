#pragma once

// Settings of the browser sign-on that belong to an outside party: Google's OAuth 2.0 service.
// They are configured with the program, not read from the document; change them here when
// Google changes them.

// Google's OAuth 2.0 authorization endpoint. A sign-on URL whose base contains it is a Google
// sign-on and gets Google's scopes below in place of the document's.
inline constexpr char ZVGoogleOAuthAuthorizationEndpoint[] = "https://accounts.google.com/o/oauth2/auth";

// Google's two userinfo scopes (e-mail and profile), joined by "+" into one scope value.
inline constexpr char ZVGoogleUserInfoScopes[] =
    "https://www.googleapis.com/auth/userinfo.email+https://www.googleapis.com/auth/userinfo.profile";

// The URI of Google's AddActivity app-activity type: the value of "data-requestvisibleactions" in
// every sign-in URL.
inline constexpr char ZVGoogleAddActivityURI[] = "http://schemas.google.com/AddActivity";
