-- The callers each account was lately signed in to rightly, kept across restarts of the gateway: others' wrong
-- guesses at the account never hold up their sign-ins.
create table auth.sign_in_callers (
  user_id uuid not null references auth.users (id) on delete cascade,
  caller text not null,
  signed_in_at timestamptz not null default now(),
  primary key (user_id, caller)
);
grant select, insert, update, delete on auth.sign_in_callers to authenticator;
